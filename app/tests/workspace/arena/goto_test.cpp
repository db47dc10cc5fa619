// The go-to-page dialog and the page locator against the scripted engine: the field's start, what
// a submitted number does to the document view, the locator's size, its second read-only view on
// a connection of its own, the pick under the released pointer and the keys that scroll it.
#include <gtest/gtest.h>

#include "app/controls/my_dialog.h"
#include "app/pdf/document.h"
#include "app/pdf/engine_input.h"
#include "app/pdf/pdf_page.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/workspace/arena/editor_widget.h"
#include "app/workspace/arena/goto/goto_page_dialog.h"
#include "app/workspace/arena/goto/page_locator.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// Twenty pages means valid indices run from 0 to 19, so 21 is the first page number past the end
// and "/ 20" is the count the dialog shows.
constexpr std::size_t kPages = 20;

// Shared base of the dialog fixtures. A test calls open() first: it loads the document on
// connection 0 and stores the route's context in page, which both show() helpers dereference.
class GotoTest : public testing::EngineViewTest {
protected:
  // The collaborators are filled in here because a workspace receives them when it is created, in
  // open() or in the test itself.
  GotoTest() : EngineViewTest("goto") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
  }
  // The widgets go first, since the mounted EditorWidget was built from the workspace. The pump
  // lets the work left by unmounting run while the workspace still exists.
  ~GotoTest() override {
    unmount();
    pump();
    workspace.reset();
  }

  // The document open in the arena's view under a navigator; the main view gets its first frame.
  void open(ui::Size window = {800, 600}) {
    // Set before the widgets are pumped, so the first layout already has the size on which the
    // tests' coordinates rest.
    tester.setSurfaceSize(window);
    workspace = Workspace::withURL("/docs/a.pdf", std::nullopt, collaborators);
    // Not awaited, because loading ends only when the engine sends the page dimensions below. The
    // pump in between is what lets connection 0 come into being before at(0) asks for it.
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(kPages)), engine->connections.at(0));
    pump();
    // A failed ASSERT returns from open() only; the test body that called it still goes on.
    ASSERT_TRUE(editor().success());
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [this](ui::BuildContext& context) {
                      // The context is taken from inside the route, and the dialogs are later
                      // opened from it. It stays null until the navigator has built this route
                      // once.
                      page = &context;
                      return ui::make<EditorWidget>(workspace);
                    }}},
        .key = navKey}));
    pump();
    frame(0, 0);
  }
  // Sends a frame reply at zoom 1 in which only y varies, so a view that takes it stands at
  // document height y on the given connection.
  void frame(std::size_t connection, double y) {
    engine->emit(ui::Json::object({{"_name", "/Frame"},
                                   {"pixelRatio", 1},
                                   {"zoom", 1},
                                   {"x", 0},
                                   {"y", y},
                                   {"extra", ui::Json::object({{"spaceLeft", 0}, {"spaceTop", 0}})}}),
                 engine->connections.at(connection));
    pump(300ms);
  }
  // Moves the clock 400 ms between two pumps, so that work already queued, work that falls due in
  // that time and work which that sets off are all done before a test looks.
  void settle() {
    pump();
    tester.pump(400ms);
    pump();
  }

  Editor& editor() { return workspace->editor(); }
  PDFViewport& viewport() { return *editor().viewport(); }
  ui::NavigatorState& nav() { return *navKey.currentState<ui::NavigatorState>(); }
  // The document's page is the route "/", so that name on top means no dialog is open.
  std::string topRoute() { return nav().history().back()->settings().name; }
  // Looked up at each call, so a test that opens several dialogs in turn reads the controller of
  // the one now mounted.
  ui::TextEditingController& field(const ui::Key& key) {
    return *tester.widget<ui::TextFieldWidget>(ui::find::byKey(key)).props.controller;
  }

  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
  ui::BuildContext* page = nullptr;
  ui::GlobalKey navKey;
};

// Go to page

class GotoPageDialogTest : public GotoTest {
protected:
  // Returns the future still pending, so a test can tell a dialog that stayed open from one that
  // closed without a value. The route check is an EXPECT because ASSERT needs a void function.
  ui::Future<std::optional<Destination>> show() {
    auto closed = showGotoPageDialogDialog(editor(), *page);
    settle();
    EXPECT_EQ(topRoute(), "dialog/gotopage");
    return closed;
  }
  ui::TextEditingController& pageField() { return field(GotoPageDialog::fieldKey); }
  // Clears first, so the field holds exactly the given text; an empty string therefore submits an
  // empty field. Nothing here sets the focus: the keys rely on the dialog having given it to the
  // field.
  void typeAndReturn(const std::string& text) {
    pageField().clear();
    tester.typeString(text);
    tester.sendKey(ui::LogicalKeyboardKey::enter);
    settle();
  }
};

TEST_F(GotoPageDialogTest, TheFieldStartsAtTheMostVisiblePageSelectedBesideThePageCount) {
  open();
  // goToPage takes an index from 0 while the field shows a number from 1, so index 2 reads "3".
  viewport().goToPage(2);
  settle();
  auto closed = show();
  EXPECT_EQ(pageField().text(), "3");
  EXPECT_EQ(pageField().selection(), (ui::TextSelection{0, 1}));
  EXPECT_TRUE(tester.any(ui::find::text("/ 20")));
  EXPECT_EQ(tester.getSize(ui::find::byKey(MyDialog::frameKey())), (ui::Size{380, 300}));
  // The field has the focus and typing replaces its text.
  tester.typeString("5");
  // Without the selection from 0 to 1 the old digit would remain and the text would have two
  // characters.
  EXPECT_EQ(pageField().text(), "5");
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  settle();
  EXPECT_EQ(topRoute(), "/");
  EXPECT_EQ(viewport().mostVisiblePage(), 4);
  EXPECT_EQ(viewport().position().dy, viewport().convertPageOffsetToPosition(4, {0, 0}).dy);
  ASSERT_TRUE(closed.isCompleted());
  // The dialog moves the view itself, so its future completes with an empty optional even after a
  // successful jump.
  EXPECT_FALSE(closed.get().has_value());
}

TEST_F(GotoPageDialogTest, TheGoButtonSubmitsLikeReturn) {
  open();
  auto closed = show();
  pageField().setText("12");
  tester.tap(ui::find::byKey(GotoPageDialog::goKey));
  settle();
  EXPECT_EQ(topRoute(), "/");
  EXPECT_EQ(viewport().mostVisiblePage(), 11);
  EXPECT_TRUE(closed.isCompleted());
}

TEST_F(GotoPageDialogTest, TextThatIsNoNumberKeepsTheDialogOpenAndTheViewStill) {
  open();
  // Starts away from the first page, so that a bad text wrongly taken as page 1 would show as a
  // changed position.
  viewport().goToPage(1);
  settle();
  const Offset before = viewport().position();
  auto closed = show();
  // One dialog serves all four texts. "3x" and " 4" are the ones a lenient parser such as
  // std::stoi would accept, as 3 and 4.
  for (const char* text : {"abc", "", "3x", " 4"}) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    typeAndReturn(text);
    EXPECT_EQ(topRoute(), "dialog/gotopage");
    EXPECT_EQ(viewport().position(), before);
  }
  EXPECT_FALSE(closed.isCompleted());
  tester.tap(ui::find::byKey(GotoPageDialog::closeKey));
  settle();
  EXPECT_EQ(topRoute(), "/");
  EXPECT_TRUE(closed.isCompleted());
}

TEST_F(GotoPageDialogTest, ANumberOutsideTheDocumentClosesWithoutMovingTheView) {
  open();
  viewport().goToPage(1);
  settle();
  const Offset before = viewport().position();
  // Unlike text that is no number, each of these closes the dialog, so every round opens a new
  // one.
  for (const char* text : {"0", "21", "-3"}) {
    SCOPED_TRACE(text);
    auto closed = show();
    // Emptied after the dialog has opened, so a warning found below comes from this submit and not
    // from an earlier round.
    printed.clear();
    typeAndReturn(text);
    EXPECT_EQ(topRoute(), "/");
    EXPECT_TRUE(closed.isCompleted());
    EXPECT_EQ(viewport().position(), before);
    EXPECT_EQ(viewport().mostVisiblePage(), 1);
    // The warning names the index, one less than the typed number: "0" gives -1, "21" gives 20 and
    // "-3" gives -4.
    const std::string warning = "Invalid page index: " + std::to_string(std::stoi(text) - 1);
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(),
                            [&](const std::string& line) { return line.find(warning) != std::string::npos; }))
        << warning;
  }
}

TEST_F(GotoPageDialogTest, TheWorkspaceCommandOpensItOnlyOnceTheDocumentHasLoaded) {
  // Must be set before withURL is handed the collaborators below.
  collaborators.choosePageToJump = [this](Workspace& w) { ui::unawaited(showGotoPageDialogDialog(w.editor(), *page)); };
  // The navigator is mounted before the workspace exists, so page is valid even when the command
  // runs during loading. An empty box is enough, as the command needs only a context.
  tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
      .routes = {{"/", [this](ui::BuildContext& context) {
                    page = &context;
                    return ui::SizedBox({});
                  }}},
      .key = navKey}));
  workspace = Workspace::withURL("/docs/a.pdf", std::nullopt, collaborators);
  ui::unawaited(workspace->ensureLoaded());
  pump();
  ASSERT_TRUE(editor().loading());
  // The dimensions have not been sent yet, so this call has to leave the route stack as it is.
  workspace->choosePageToJump();
  settle();
  EXPECT_EQ(topRoute(), "/");
  engine->emit(FakeEngine::dimensions(FakeEngine::pages(kPages)));
  pump();
  ASSERT_TRUE(editor().success());
  workspace->choosePageToJump();
  settle();
  EXPECT_EQ(topRoute(), "dialog/gotopage");
  EXPECT_EQ(field(GotoPageDialog::fieldKey).text(), "1");
}

TEST(PageNumberText, OnlyAWholeDecimalIntegerIsANumber) {
  EXPECT_EQ(parsePageNumber("7"), 7);
  // A leading zero does not mean octal, which would give 10.
  EXPECT_EQ(parsePageNumber("012"), 12);
  // A minus sign parses; the range is judged later, where the number is used. That is why "-3"
  // closes the dialog while "abc" keeps it open.
  EXPECT_EQ(parsePageNumber("-2"), -2);
  // The whole text must be used up, so the trailing space and the fraction fail. The last entry is
  // too large for a 32-bit int and yields no value instead of a clamped one.
  for (const char* text : {"", "a", "1.5", "1 ", "+3", "99999999999"}) EXPECT_EQ(parsePageNumber(text), std::nullopt) << text;
}

// Page locator

TEST(PageLocatorSize, IsTwoThirdsOfTheWindowButNeverBelow800By600) {
  EXPECT_EQ(pageLocatorSize({1000, 700}), (ui::Size{800, 600}));
  // The expected values are 0.65 of each side: 2000 gives 1300 and 1200 gives 780. The minimum
  // applies to each side by itself, so a window of 1000 by 1200 takes 800 for the width, as 650 is
  // too small, but keeps 780 for the height.
  EXPECT_EQ(pageLocatorSize({2000, 1200}), (ui::Size{1300, 780}));
  EXPECT_EQ(pageLocatorSize({1000, 1200}), (ui::Size{800, 780}));
}

// A 1000 × 700 window: the 800 × 600 locator lies at (100, 50), its viewer 620 wide.
class PageLocatorTest : public GotoTest {
protected:
  static constexpr Offset kDialogAt{100, 50};

  ui::Future<std::optional<Destination>> show(std::optional<Destination> destination = std::nullopt) {
    auto picked = showPageLocatorDialog(editor(), destination, *page);
    settle();
    EXPECT_EQ(topRoute(), "dialog/pagelocator");
    return picked;
  }
  // The second connection, once its document arrived, with its first frame at `y`.
  void loadSecond(double y = 0) {
    // Needs show() to have run, as the locator opens the connection at index 1.
    ASSERT_EQ(engine->connections.size(), 2u);
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(kPages)), engine->connections.at(1));
    settle();
    ASSERT_NE(second(), nullptr);
    ASSERT_TRUE(second()->success());
    frame(1, y);
  }
  // Null once the locator has closed, so a pointer from here must not be kept beyond the dialog.
  Editor* second() { return editor().frontend(); }
  ui::TextEditingController& pageField() { return field(PageLocator::fieldKey); }
  std::size_t closes(std::size_t connection) {
    std::size_t n = 0;
    for (const ui::Json& r : engine->connections.at(connection).received)
      if (r["_name"] == ui::Json("/Close")) ++n;
    return n;
  }
};

TEST_F(PageLocatorTest, OpensAtTheDestinationOnASecondReadOnlyConnectionAtTheMainZoomFittedToTheWidth) {
  open({1000, 700});
  // A zoom other than 1 makes the check on the initial state tell a copied zoom from a default.
  viewport().setZoom(1.5);
  settle();
  const Destination at{.page = 6, .offset = {40, 120}};
  auto picked = show(at);
  EXPECT_EQ(tester.getRect(ui::find::byKey(MyDialog::frameKey())), Rect::fromLTWH(100, 50, 800, 600));
  EXPECT_EQ(pageField().text(), "7");
  ASSERT_EQ(engine->connections.size(), 2u);
  EXPECT_EQ(engine->connections.at(1).params["url"], ui::Json("/docs/a.pdf"));
  ASSERT_NE(second(), nullptr);
  EXPECT_TRUE(second()->readonly());
  // Compares addresses: both editors share one undo manager, not two equal ones.
  EXPECT_EQ(&second()->undoManager(), &editor().undoManager());

  const ViewportState start = pdfViewerInitialState(editor(), at);
  EXPECT_EQ(start.zoom, 1.5);
  EXPECT_EQ(start.fit, FittingType::fitWidth);
  // The page offset becomes a document point first and is scaled by the zoom afterwards, because
  // the position is measured in zoomed units.
  EXPECT_EQ(start.position, (viewport().pageToDocument(at.offset, *editor().getPageAtIndex(6)) * 1.5));
  EXPECT_FALSE(start.twoUpView);
  // The state leaves this at 0 although the field already reads 7; the field takes its number from
  // the destination's index 6.
  EXPECT_EQ(start.mostVisiblePage, 0);
  EXPECT_FALSE(picked.isCompleted());
}

TEST_F(PageLocatorTest, ADestinationPastTheEndStartsAtTheLastPageAndNoneAtTheMainPosition) {
  open({1000, 700});
  viewport().goToPage(3);
  settle();
  const Destination past{.page = 40, .offset = {0, 10}};
  const ViewportState start = pdfViewerInitialState(editor(), past);
  // Index 40 is held to the last page, 19, while the offset within the page is kept. No zoom
  // factor appears because the main view is at 1.
  EXPECT_EQ(start.position, viewport().pageToDocument(past.offset, *editor().getPageAtIndex(19)));
  EXPECT_EQ(pdfViewerInitialState(editor(), std::nullopt).position, viewport().position());

  auto picked = show(past);
  EXPECT_EQ(pageField().text(), "41");  // the stored index
  nav().pop();
  settle();
  auto again = show();
  EXPECT_EQ(pageField().text(), "4");  // the main view's page
}

TEST_F(PageLocatorTest, AReleaseOnAPagePicksItsPointAfterTheDelayAndASecondReleasePopsNothingMore) {
  open({1000, 700});
  auto picked = show();
  loadSecond(2000);
  // Counted while the locator is open, so one less at the end proves that two releases popped
  // exactly one route. A second pop would have taken the page beneath.
  const std::size_t routes = nav().history().size();
  // Window (300, 150) is the viewer's (200, 100): document (200, 2100), on page index 2 at (200, 76).
  tester.down({300, 150});
  tester.up();
  pump();
  tester.down({300, 150});
  tester.up();
  pump();
  // Stops 10 ms short of the delay to show the pick is still waiting; the settle() that follows
  // carries the clock past it.
  tester.pump(PageLocator::kPickDelay - 10ms);
  EXPECT_FALSE(picked.isCompleted());
  EXPECT_EQ(topRoute(), "dialog/pagelocator");
  settle();
  ASSERT_TRUE(picked.isCompleted());
  ASSERT_TRUE(picked.get().has_value());
  const Destination d = *picked.get();
  EXPECT_EQ(d.page, 2);
  // Page index 2 begins at document y 2024, so 2100 - 2024 = 76; x stays 200.
  EXPECT_EQ(d.offset, (Offset{200, 76}));
  EXPECT_EQ(d.zoom, 1.0);
  EXPECT_TRUE(d.fit);
  EXPECT_EQ(nav().history().size(), routes - 1);
  EXPECT_EQ(topRoute(), "/");
  // The presses never reached the engine.
  for (const ui::Json& r : engine->connections.at(1).received) {
    if (r["_name"] == ui::Json("/Input")) {
      EXPECT_NE(r["inputType"], ui::Json(static_cast<int>(InputType::press)));
    }
  }
}

TEST_F(PageLocatorTest, AReleaseInTheGapBetweenPagesClosesWithoutADestination) {
  open({1000, 700});
  auto picked = show();
  loadSecond(2000);
  // Viewer y 20 is document y 2020, between page index 1 (to 2016) and index 2 (from 2024).
  tester.tapAt({300, 70});
  settle();
  EXPECT_EQ(topRoute(), "/");
  ASSERT_TRUE(picked.isCompleted());
  // Completed but empty: the dialog did close, and the gap gave no page to report.
  EXPECT_FALSE(picked.get().has_value());
}

TEST_F(PageLocatorTest, AClosedLocatorPopsNothingWhenItsPickComesDue) {
  open({1000, 700});
  auto picked = show();
  loadSecond(2000);
  tester.tapAt({300, 150});
  pump();
  // The close comes while the pick is still waiting, which is the case under test.
  tester.tap(ui::find::byKey(PageLocator::closeKey));
  settle();
  // Runs the full delay after closing, so a pick left pending would have had its chance to pop a
  // route.
  tester.pump(PageLocator::kPickDelay);
  settle();
  ASSERT_TRUE(picked.isCompleted());
  EXPECT_FALSE(picked.get().has_value());
  EXPECT_EQ(nav().history().size(), 1u);  // the page beneath stays
}

TEST_F(PageLocatorTest, ArrowsScrollTheSecondViewByALineOrWithControlByAPage) {
  open({1000, 700});
  auto picked = show();
  loadSecond(0);
  PDFViewport& view = *second()->viewport();
  const double mainY = viewport().position().dy;
  struct Case {
    ui::LogicalKeyboardKey key;
    bool control;
    double by;
  };
  // The order matters. The view goes from 0 to 40, 440, 400 and back to 0, so no upward step is
  // cut short by the top of the document.
  for (const Case& c : {Case{ui::LogicalKeyboardKey::arrowDown, false, 40}, Case{ui::LogicalKeyboardKey::arrowDown, true, 400},
                        Case{ui::LogicalKeyboardKey::arrowUp, false, -40}, Case{ui::LogicalKeyboardKey::arrowUp, true, -400}}) {
    const double before = view.position().dy;
    tester.sendKey(c.key, {.control = c.control});
    pump();
    EXPECT_EQ(view.position().dy - before, c.by) << c.control;
  }
  EXPECT_EQ(viewport().position().dy, mainY);
  EXPECT_FALSE(picked.isCompleted());
}

TEST_F(PageLocatorTest, TheFieldMovesTheSecondViewOnlyAndFollowsItsPage) {
  open({1000, 700});
  auto picked = show();
  loadSecond(0);
  const Offset mainAt = viewport().position();
  tester.tap(ui::find::byKey(PageLocator::fieldKey));
  pump();
  pageField().clear();
  tester.typeString("12");
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  settle();
  // Return leaves the locator open, whereas the same key closes the go-to-page dialog when the
  // text is a number.
  EXPECT_EQ(topRoute(), "dialog/pagelocator");
  EXPECT_EQ(second()->viewport()->mostVisiblePage(), 11);
  EXPECT_EQ(second()->viewport()->position().dy, second()->viewport()->convertPageOffsetToPosition(11, {0, 0}).dy);
  EXPECT_EQ(viewport().position(), mainAt);
  EXPECT_EQ(pageField().text(), "12");
  // The field follows the page the second view shows.
  second()->viewport()->goToPage(5);
  pump();
  EXPECT_EQ(pageField().text(), "6");
  EXPECT_FALSE(picked.isCompleted());
}

TEST_F(PageLocatorTest, TheSecondConnectionClosesWithTheDialog) {
  open({1000, 700});
  auto picked = show();
  loadSecond(0);
  EXPECT_EQ(closes(1), 0u);
  // Pops the route directly instead of tapping the close button, so the second connection has to
  // be closed by the dialog's going away, whatever caused it.
  nav().pop();
  settle();
  EXPECT_EQ(closes(1), 1u);
  EXPECT_EQ(closes(0), 0u);
  EXPECT_EQ(editor().frontend(), nullptr);
  ASSERT_TRUE(picked.isCompleted());
  EXPECT_FALSE(picked.get().has_value());
}

}  // namespace
}  // namespace vellora
