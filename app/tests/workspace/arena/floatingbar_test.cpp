// The floating bars against the scripted engine: where a bar goes beside its element, the
// container following the selection, and the commands of the annotation, note, image, link and
// text bars.
#include "app/workspace/arena/floatingbar/floatingbar.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/base/temp_path.h"
#include "app/controls/attribute_controls.h"
#include "app/controls/font_controls.h"
#include "app/controls/my_button.h"
#include "app/controls/thumbnail.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_link.h"
#include "app/pdf/annotation/annotation_note.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/content/content_image.h"
#include "app/pdf/editor.h"
#include "app/pdf/face_manager.h"
#include "app/pdf/para/para.h"
#include "app/pdf/processor.h"
#include "app/system/system.h"
#include "app/theme/svg_icon.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/arena/arena_slots.h"
#include "app/workspace/workspace.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// The bounds come back in the container's coordinates. A bar of width 200 is centred on the
// element: for one from 300 to 400 the middle is 350, so the left side is 250. Above it, the top
// is the element's top less the gap less the bar's height of 38, so 300 - 20 - 38 = 242.
TEST(FloatingbarPlacementTest, GoesAboveBelowOrOverTheElementAndKeepsInsideTheSides) {
  const ui::Size c{800, 600};
  struct Case {
    const char* what;
    Rect element;
    double gap;
    double width;
    Rect expected;
  };
  // The limits at the sides are 8 from each edge: an element at 0 to 40 would put the bar at -80
  // and gets 8, one at 760 to 800 gets 800 - 8 - 200 = 592. With its top at 100 the bar would
  // start at 42, which already counts as no room, so it goes to 400 + 20 = 420. Centred, it is 300
  // - 19 = 281.
  const std::vector<Case> cases{
      {"room above: bar bottom 20 above the top", Rect::fromLTRB(300, 300, 400, 330), 20, 200,
       Rect::fromLTWH(250, 242, 200, 38)},
      {"no room above, 200 below: 20 under the bottom", Rect::fromLTRB(300, 100, 400, 400), 20, 200,
       Rect::fromLTWH(250, 420, 200, 38)},
      {"taller than the container allows: centred", Rect::fromLTRB(300, 50, 400, 550), 20, 200,
       Rect::fromLTWH(250, 281, 200, 38)},
      {"a text block keeps 28 away", Rect::fromLTRB(300, 300, 400, 330), 28, 200, Rect::fromLTWH(250, 234, 200, 38)},
      {"near the left side", Rect::fromLTRB(0, 300, 40, 330), 20, 200, Rect::fromLTWH(8, 242, 200, 38)},
      {"near the right side", Rect::fromLTRB(760, 300, 800, 330), 20, 200, Rect::fromLTWH(592, 242, 200, 38)},
      {"outside the container", Rect::fromLTRB(900, 300, 950, 330), 20, 200, Rect::fromLTWH(-1000, -1000, 200, 38)},
  };
  for (const Case& k : cases) EXPECT_EQ(floatingbarBounds(c, k.element, k.gap, k.width), k.expected) << k.what;
  // Narrower than the bar: the right bound wins.
  EXPECT_EQ(floatingbarBounds({150, 600}, Rect::fromLTRB(50, 300, 100, 330), 20, 200).left, -58);
}

// The panel is 320 wide and 360 high with a gap of 20, so it needs 340 beside the note. A note at
// 1100 puts it at 1100 - 20 - 320 = 760, one ending at 70 puts it at 90. In the container 500 wide
// each side has only 240, so the panel is centred over the note: 250 - 160 = 90.
TEST(FloatingbarPlacementTest, TheNotePanelGoesWhereThereIsMoreRoomOrOverTheNote) {
  const ui::Size wide{1200, 800};
  struct Case {
    const char* what;
    ui::Size container;
    Rect note;
    bool visible;
    Offset expected;
  };
  // Vertically the panel is centred on the note, 410 - 180 = 230, and then kept inside. A note
  // centred on 100 would give -80 and gets 48; one centred on 780 would give 600 and gets 800 -
  // 360 - 8 = 432. The limit at the top is thus larger than the one at the bottom.
  const std::vector<Case> cases{
      {"near the right: to its left", wide, Rect::fromLTRB(1100, 400, 1120, 420), true, {760, 230}},
      {"near the left: to its right", wide, Rect::fromLTRB(50, 400, 70, 420), true, {90, 230}},
      {"little room either side: over it", {500, 800}, Rect::fromLTRB(240, 400, 260, 420), true, {90, 230}},
      {"near the top", wide, Rect::fromLTRB(50, 90, 70, 110), true, {90, 48}},
      {"near the bottom", wide, Rect::fromLTRB(50, 770, 70, 790), true, {90, 432}},
      {"not visible", wide, Rect::fromLTRB(50, 400, 70, 420), false, {-1000, -1000}},
  };
  for (const Case& k : cases) {
    const Rect r = notePanelBounds(k.container, k.note, k.visible, 20, 320);
    EXPECT_EQ(r.topLeft(), k.expected) << k.what;
    EXPECT_EQ(r.height(), 360) << k.what;
  }
}

// One element as the engine lists it in its "/Load" reply. The rectangle is sent as left, top,
// right, bottom, not as a width and height, and the element belongs to page 1.
ui::Json item(std::int64_t id, const char* type, Rect rect, const char* extra = "{}") {
  ui::Json out = ui::Json::object({{"id", id}, {"pageId", 1}, {"type", type},
                                   {"rect", ui::Json::array({rect.left, rect.top, rect.right, rect.bottom})}});
  const ui::Json more = ui::Json::parse(extra);
  for (const auto& [k, v] : more.asObject()) out.set(k, v);
  return out;
}

// Opens a workspace on a document whose engine replies are scripted, and shows it in a real Arena.
// A test calls open() first, then select() with an id from the annotations or selectImage(), and
// looks the bar up by the key made of its class and the element's id, such as
// "AnnotationFloatingbar/5".
class FloatingbarTest : public testing::EngineViewTest {
protected:
  FloatingbarTest() : EngineViewTest("floatingbar-test") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    // The reply is built anew for each request from the annotations as they are then. Derived
    // fixtures and tests can therefore still add items, as long as they do so before open() loads
    // the page.
    engine->answerWith("/Load", [this](const ui::Json& request) {
      ui::Json list = ui::Json::array();
      // Page 1 alone has elements. The other pages answer with an empty list, so an id is found in
      // one place only.
      if (request["pageId"].intOr(0) != 1) return ui::Json::object({{"data", list}});
      if (request["_handler"] == ui::Json("ANNOTATION")) {
        for (const ui::Json& a : annotations) list.push_back(a);
      } else if (request["_handler"] == ui::Json("CONTENT")) {
        // The image comes under the content handler, not with the annotations, so it can be
        // selected only once the content has been loaded; selectImage() sees to that.
        list.push_back(item(23, "Image", Rect::fromLTRB(100, 300, 300, 400)));
      }
      return ui::Json::object({{"data", list}});
    });
    // Every change and deletion succeeds with an empty reply. Tests judge a command by the request
    // recorded in the engine and by the element's own state.
    engine->answer("/Update", ui::Json::object({{"data", ui::Json::object()}}));
    engine->answer("/Delete", ui::Json::object({{"data", ui::Json::object()}}));
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
  }
  ~FloatingbarTest() override {
    // The tree goes before the workspace, since the Arena's route holds the same workspace and its
    // widgets use the editor until they are unmounted.
    unmount();
    workspace.reset();
  }

  // Brings the workspace to a loaded document, then builds the Arena and sends a first frame.
  // Everything else in the fixture that asks for the editor or an element needs this to have run.
  void open() {
    workspace = Workspace::withURL("/docs/a.pdf", std::nullopt, collaborators);
    // Loading cannot be awaited here, as it ends only after the page dimensions arrive. The first
    // pump lets the connection come up, the emit answers on it, and the second pump lets the
    // editor take the pages in.
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(pageCount)), engine->last());
    pump();
    ASSERT_TRUE(workspace->editor().success());
    // The route's builder may run again on a later rebuild, so it keeps a shared pointer of its
    // own instead of reading the fixture's member.
    std::shared_ptr<Workspace> tab = workspace;
    tester.pumpWidget(ui::make<ui::Navigator>(
        ui::NavigatorProps{.routes = {{"/", [tab](ui::BuildContext&) { return ui::make<Arena>(tab); }}}}));
    // Elements have a place in the view only after a frame tells the scroll position and zoom, so
    // one at the top is sent before any bar is looked for.
    frameAt(0);
  }
  void frameAt(double y) {
    // With zoom and pixel ratio 1 and no space around the page, a larger y moves the elements up
    // by the same amount: a square whose top is at 300 goes to 200 for y = 100.
    engine->emit(ui::Json::object({{"_name", "/Frame"}, {"pixelRatio", 1}, {"zoom", 1}, {"x", 0}, {"y", y},
                                   {"extra", ui::Json::object({{"spaceLeft", 0}, {"spaceTop", 0}})}}),
                 engine->connections.at(0));
    settle();
  }
  // Twenty frames of 16 ms, 320 ms in all. Replies, rebuilds and measuring are done in that time,
  // but longer delays, such as those of a popup opening or closing, need a pump of their own.
  void settle() {
    for (int i = 0; i < 20; ++i) pump(16ms);
  }
  Editor& editor() { return workspace->editor(); }
  PDFPage& firstPage() { return *editor().getPageAtIndex(0); }
  // Searches the loaded annotations and content of the first page. An id that is not loaded
  // throws, which fails the test at once instead of handing back an empty reference.
  PDFElement& element(std::int64_t id) {
    for (Bucket* bucket : {firstPage().annotationBucket.get(), firstPage().contentBucket.get()}) {
      if (!bucket) continue;
      for (PDFElement* e : bucket->elementsNow())
        if (e->id() == id) return *e;
    }
    throw std::runtime_error("no element " + std::to_string(id));
  }
  void select(std::int64_t id) {
    // The selection is a coroutine that needs the event loops to run on, so it is started without
    // waiting and settle() carries it to its end and builds the bar.
    ui::unawaited(editor().select(&element(id)));
    settle();
  }
  // The page's content loads in the content mode.
  void selectImage() {
    // Changing the mode takes effect after a delay. The pump goes 50 ms past it, and the settle
    // that follows lets the content reply arrive; without both, element 23 would not be found.
    editor().setMode(editor().contentMode());
    pump(Editor::kModeSwitchDelay + 50ms);
    settle();
    select(23);
  }
  FloatingbarContainerStateBase& container() {
    return tester.state<FloatingbarContainerStateBase>(ui::find::byType<FloatingbarContainer>());
  }
  ui::Finder key(const std::string& k) { return ui::find::byKey(ui::ValueKey(k)); }
  bool shows(const std::string& k) { return tester.any(key(k)); }
  void tap(const std::string& k) {
    tester.tap(key(k));
    settle();
  }
  // The element's box in the container's coordinates.
  Rect elementBox(std::int64_t id) {
    const Rect global = element(id).globalRect();
    // The finder gives places in the whole window while bars are placed inside the container, so
    // the container's corner is taken off.
    const Offset origin = tester.getRect(ui::find::byType<FloatingbarContainer>()).topLeft();
    return global.shift(Offset{} - origin);
  }

  // The tests go by these ids: 5 a square, 6 a line, 7 a highlight, 8 a note, whose type is
  // "Text". The links test adds 9, the free text tests add 10, and the image is 23.
  std::vector<ui::Json> annotations{item(5, "Square", Rect::fromLTRB(200, 300, 400, 400)),
                                    item(6, "Line", Rect::fromLTRB(200, 450, 400, 470)),
                                    item(7, "Highlight", Rect::fromLTRB(200, 200, 400, 220)),
                                    item(8, "Text", Rect::fromLTRB(500, 300, 520, 320))};
  // Read by open(), so a derived fixture can set another count in its constructor.
  std::size_t pageCount = 2;
  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
};

// Follows one bar through a selection, scrolling, leaving the view, coming back and being
// deselected. The width is compared all along, since it would show a second measuring.
TEST_F(FloatingbarTest, ASelectedSquareShowsItsBarAboveItAndFollowsTheView) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  EXPECT_EQ(container().shownElement(), nullptr);
  select(5);
  ASSERT_TRUE(shows("AnnotationFloatingbar/5"));
  EXPECT_GT(container().contentWidth(), Floatingbar::kMinimumWidth);
  const Rect box = elementBox(5);
  const Rect origin = tester.getRect(ui::find::byType<FloatingbarContainer>());
  // Centres are compared instead of edges, so an even margin around the surface in the keyed
  // widget does not matter. With the square's top at T the surface ends at T - 20 and its centre
  // is at T - 39.
  Rect bar = tester.getRect(key("AnnotationFloatingbar/5")).shift(Offset{} - origin.topLeft());
  // The bar's surface is 38 high and lies 20 above the square.
  EXPECT_NEAR(bar.center().dx, box.center().dx, 0.5);
  EXPECT_NEAR(bar.center().dy, box.top - 20 - 19, 0.5);

  // Scrolled by 100, the bar moves with its square, without measuring again.
  const double width = container().contentWidth();
  frameAt(100);
  const Rect moved = elementBox(5);
  EXPECT_NEAR(moved.top, box.top - 100, 0.5);
  bar = tester.getRect(key("AnnotationFloatingbar/5")).shift(Offset{} - origin.topLeft());
  EXPECT_NEAR(bar.center().dy, moved.top - 20 - 19, 0.5);
  EXPECT_EQ(container().contentWidth(), width);

  // Scrolled out of the container the bar goes out of sight; back, it shows again.
  frameAt(2000);
  // The bar stays in the tree and is placed far to the left, at the -1000 the placement gives for
  // an element outside. That is why its key can still be looked up here, and why it needs no new
  // measuring on the way back.
  EXPECT_LT(tester.getRect(key("AnnotationFloatingbar/5")).left, -500);
  frameAt(0);
  EXPECT_NEAR(tester.getRect(key("AnnotationFloatingbar/5")).shift(Offset{} - origin.topLeft()).center().dy,
              box.top - 39, 0.5);
  EXPECT_EQ(container().contentWidth(), width);

  // A cleared selection hides it at once.
  ui::unawaited(editor().clearSelection());
  settle();
  EXPECT_FALSE(shows("AnnotationFloatingbar/5"));
}

// The selection lives in the editor and outlasts the widgets. The second Arena's container hears
// of no change of selection, so it has to take up the one that exists when it is built.
TEST_F(FloatingbarTest, AnArenaBuiltOverASelectionShowsItsBar) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  select(5);
  unmount();
  settle();
  std::shared_ptr<Workspace> tab = workspace;
  tester.pumpWidget(ui::make<ui::Navigator>(
      ui::NavigatorProps{.routes = {{"/", [tab](ui::BuildContext&) { return ui::make<Arena>(tab); }}}}));
  settle();
  EXPECT_TRUE(shows("AnnotationFloatingbar/5"));
  EXPECT_GT(container().contentWidth(), Floatingbar::kMinimumWidth);
}

TEST_F(FloatingbarTest, ASecondSelectionHidesTheBarUntilItIsMeasured) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  select(5);
  ASSERT_GT(container().contentWidth(), 0);
  // This does not use select(), because its settle() would draw frames and the new bar would be
  // measured before the test can look.
  ui::unawaited(editor().select(&element(6)));
  {
    // The host's loop runs first, within its own scope, and then the tester's, both without a
    // frame. That carries the change of selection to the container and stops short of layout.
    ui::EventLoop::Scope scope(host->loop());
    host->loop().runUntilIdle();
  }
  tester.loop().runUntilIdle();
  // The selection moved before any frame measured the new bar.
  EXPECT_EQ(container().shownElement(), &element(6));
  // A width of 0 means not measured yet. If the width of the old bar were kept, the new one would
  // be centred by the wrong number.
  EXPECT_EQ(container().contentWidth(), 0);
  settle();
  EXPECT_EQ(container().shownElement(), &element(6));
  EXPECT_GT(container().contentWidth(), Floatingbar::kMinimumWidth);
  EXPECT_TRUE(shows("AnnotationFloatingbar/6"));
  EXPECT_FALSE(shows("AnnotationFloatingbar/5"));
}

TEST_F(FloatingbarTest, ThicknessAndEndingButtonsArePresentPerKind) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  struct Case {
    std::int64_t id;
    bool thickness;
    bool ending;
  };
  // One test goes through all three, so each bar also replaces the one before it. A line has a
  // thickness and endings, a square only a thickness, and a highlight neither, while colour, copy
  // and delete are there for each.
  for (const Case& c : {Case{5, true, false}, Case{6, true, true}, Case{7, false, false}}) {
    select(c.id);
    ASSERT_TRUE(shows("AnnotationFloatingbar/" + std::to_string(c.id))) << c.id;
    EXPECT_TRUE(shows("floatingbar_button/ann_floatingbar_color")) << c.id;
    EXPECT_EQ(shows("floatingbar_button/ann_floatingbar_thickness"), c.thickness) << c.id;
    EXPECT_EQ(shows("floatingbar_button/ann_floatingbar_ending"), c.ending) << c.id;
    EXPECT_TRUE(shows("floatingbar/copy")) << c.id;
    EXPECT_TRUE(shows("floatingbar/delete")) << c.id;
  }
}

TEST_F(FloatingbarTest, AQuickColourRecoloursTheAnnotationAndDeleteRemovesIt) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  select(5);
  // Selecting may send requests of its own; clearing them here leaves only those that the tap
  // causes.
  engine->clearRequests();
  tester.tap(ui::find::byKey(AnnotationFloatingbar::quickColorKey(0xFF2196F3)));
  settle();
  // The reference is taken before the deletion and read after it, so the element object must
  // outlive its removal from the document; the deleted flag tells that it is gone.
  auto& square = dynamic_cast<Annotation&>(element(5));
  ASSERT_TRUE(square.attributes().color());
  EXPECT_EQ(square.attributes().color()->value, 0xFF2196F3u);
  EXPECT_FALSE(engine->requests("/Update").empty());

  tap("floatingbar/delete");
  EXPECT_TRUE(square.deleted);
  EXPECT_FALSE(engine->requests("/Delete").empty());
  EXPECT_FALSE(shows("AnnotationFloatingbar/5"));
}

TEST_F(FloatingbarTest, AQuickColourIsCheckedOnlyForItsExactColour) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  // The quick colours drawn with their check mark.
  const auto checked = [&] {
    std::vector<std::uint32_t> out;
    for (std::uint32_t color : kQuickColors) {
      bool mark = false;
      std::function<void(ui::Element&)> visit = [&](ui::Element& e) {
        auto* icon = dynamic_cast<const SVGIcon*>(&e.widget());
        if (icon && icon->props.name == "check-1") mark = true;
        e.visitChildren(visit);
      };
      visit(tester.element(ui::find::byKey(AnnotationFloatingbar::quickColorKey(color))));
      if (mark) out.push_back(color);
    }
    return out;
  };
  struct Case {
    const char* what;
    std::uint32_t color;
    std::vector<std::uint32_t> checked;
  };
  // The whole 32-bit value has to match, alpha included: 0xFF2196F4 differs by one in blue, and
  // 0x802196F3 has the same RGB with alpha 0x80 instead of 0xFF. Neither may show a mark, nor may
  // black, which is not marked on any quick colour.
  const std::vector<Case> cases{
      {"the blue", 0xFF2196F3, {0xFF2196F3}},
      {"the red", 0xFFFF5252, {0xFFFF5252}},
      {"one step off the blue", 0xFF2196F4, {}},
      {"the blue's RGB half transparent", 0x802196F3, {}},
      {"black", 0xFF000000, {}},
  };
  // The square's bar and the note's panel check them alike.
  for (std::int64_t id : {5, 8}) {
    select(id);
    for (const Case& c : cases) {
      // The colour is set on the attributes and not through a button, so the bar has to notice a
      // change that it did not make itself.
      dynamic_cast<Annotation&>(element(id)).attributes().setColor(ui::Color(c.color));
      settle();
      EXPECT_EQ(checked(), c.checked) << id << ": " << c.what;
    }
  }
}

TEST_F(FloatingbarTest, TheThicknessPadThickensLiveAndClosesOnRelease) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  select(5);
  tap("floatingbar_button/ann_floatingbar_thickness");
  settle();
  ASSERT_TRUE(tester.any(ui::find::byType<Sliderpad>()));
  // The pad's callbacks are called directly in place of a drag, which gives exact values and a
  // clear line between changing and releasing.
  const SliderpadProps& pad = tester.widget<Sliderpad>(ui::find::byType<Sliderpad>()).props;
  EXPECT_EQ(pad.title, "THICKNESS");
  EXPECT_EQ(pad.value, 1);
  engine->clearRequests();
  pad.onChanged(2);
  pad.onChanged(3);
  settle();
  auto& square = dynamic_cast<Annotation&>(element(5));
  EXPECT_EQ(square.attributes().thickness(), 3);
  // Each change during the drag has to reach the engine; waiting for the release and sending only
  // the last value would give fewer than two requests.
  EXPECT_GE(engine->requests("/Update").size(), 2u);
  pad.onChangeEnd(3);
  settle();
  // The popup's closing takes longer than a settle, and the button that opened it is disabled
  // until that is over. Only then are the pad's absence and the button's handler checked.
  pump(1s);
  EXPECT_FALSE(tester.any(ui::find::byType<Sliderpad>()));
  EXPECT_TRUE(tester.widget<MyIconButton>(key("floatingbar_button/ann_floatingbar_thickness")).props.onPressed);
}

TEST_F(FloatingbarTest, RotatingBackAndForthGivesTheOriginalAndCroppingShowsOnlyTheCropBar) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  selectImage();
  ASSERT_TRUE(shows("ImageFloatingbar/23"));
  auto& image = dynamic_cast<ContentImage&>(element(23));
  engine->clearRequests();
  // Back adds 90 and forward takes 90 off. Starting at 0 the four presses give 90, 180, 90 and 0.
  for (const char* button : {"FLTB.Image.RotateBack", "FLTB.Image.RotateBack", "FLTB.Image.RotateForward",
                             "FLTB.Image.RotateForward"})
    tap(std::string("floatingbar/") + button);
  std::vector<std::int64_t> degrees;
  // Each request carries the resulting angle and not the step. A request without degrees would
  // show up as -1 and fail the comparison.
  for (const ui::Json& r : engine->requests("/Update")) degrees.push_back(r["props"]["degrees"].intOr(-1));
  EXPECT_EQ(degrees, (std::vector<std::int64_t>{90, 180, 90, 0}));
  EXPECT_EQ(image.rotation(), 0);

  tap("floatingbar/FLTB.Image.Crop");
  // The selected element stays the same while cropping; only the kind of bar changes, so the
  // container has to follow the image's state as well as the selection. Cancelling brings the
  // first bar back.
  EXPECT_TRUE(image.isCropping());
  EXPECT_TRUE(shows("ImageCropFloatingbar/23"));
  EXPECT_FALSE(shows("ImageFloatingbar/23"));
  tap("floatingbar/crop_cancel");
  EXPECT_FALSE(image.isCropping());
  EXPECT_TRUE(shows("ImageFloatingbar/23"));
}

TEST_F(FloatingbarTest, ANoteKeepsItsTypedCommentOnEscapeAndIsDeselected) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  select(8);
  ASSERT_TRUE(shows("AnnotationNoteFloatingbar/8"));
  tester.enterText(ui::find::byKey(AnnotationNoteFloatingbar::commentKey()), "remember this");
  settle();
  // The requests are cleared after the typing, so the comment must be written by the Escape
  // itself, and exactly once.
  engine->clearRequests();
  tester.sendKey(ui::LogicalKeyboardKey::escape);
  settle();
  // The engine's reply brings the stored text back; the request carries it.
  std::vector<std::string> written;
  for (const ui::Json& r : engine->requests("/Update"))
    if (r["props"].contains("Contents")) written.push_back(r["props"]["Contents"].stringOr(""));
  EXPECT_EQ(written, std::vector<std::string>{"remember this"});
  EXPECT_EQ(editor().selectedElement(), nullptr);
  EXPECT_FALSE(shows("AnnotationNoteFloatingbar/8"));
}

TEST_F(FloatingbarTest, ANoteDeletedFromItsPanelIsNotWrittenAfterwards) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  select(8);
  tester.enterText(ui::find::byKey(AnnotationNoteFloatingbar::commentKey()), "lost");
  settle();
  engine->clearRequests();
  auto& note = dynamic_cast<AnnotationNote&>(element(8));
  // Leaving the panel normally writes the typed comment, as Escape does above. Deleting also takes
  // the panel away, and that must not send "Contents" for a note that no longer exists.
  tap("floatingbar/delete");
  EXPECT_TRUE(note.deleted);
  EXPECT_FALSE(engine->requests("/Delete").empty());
  for (const ui::Json& r : engine->requests("/Update")) EXPECT_FALSE(r["props"].contains("Contents")) << r.dump();
}

TEST_F(FloatingbarTest, ImagePanelsOfferItsFileTypesAndACancelledPanelChangesNothing) {
  std::vector<ui::Json> openPanels, savePanels;
  // The panel handlers hold these by reference and read them at each request, so a test step
  // changes the answer just by assigning here. An empty list is a cancelled panel.
  std::vector<std::string> openAnswer, saveAnswer;
  host->on("/OpenPanel.Open", [&](const ui::Json& request) {
    openPanels.push_back(request);
    ui::Json items = ui::Json::array();
    for (const std::string& path : openAnswer) items.push_back(path);
    return ui::Json::object({{"items", items}});
  });
  host->on("/SavePanel.Open", [&](const ui::Json& request) {
    savePanels.push_back(request);
    ui::Json items = ui::Json::array();
    for (const std::string& path : saveAnswer) items.push_back(path);
    return ui::Json::object({{"items", items}});
  });
  // Read by reference at each "/HasAlphaChannel" request, which lets the loop below switch the
  // image between having transparency and not.
  bool alpha = true;
  engine->answerWith("/HasAlphaChannel", [&](const ui::Json&) { return ui::Json::object({{"alpha", alpha}}); });
  engine->answer("/Export", ui::Json::object());
  open();
  ASSERT_NO_FATAL_FAILURE();
  selectImage();
  ASSERT_TRUE(shows("ImageFloatingbar/23"));
  engine->clearRequests();

  tap("floatingbar/FLTB.Image.Replace");
  ASSERT_EQ(openPanels.size(), 1u);
  EXPECT_EQ(openPanels[0]["allowedFileTypes"], ui::Json::parse(R"(["jpg", "png", "gif", "jp2", "bmp"])"));
  EXPECT_TRUE(engine->requests("/Update").empty());
  openAnswer = {"/pictures/a.png", "/pictures/b.png"};
  tap("floatingbar/FLTB.Image.Replace");
  ASSERT_EQ(engine->requests("/Update").size(), 1u);
  // Two paths are answered, and only the first is used; one "/Update" in all shows that the second
  // is ignored.
  EXPECT_EQ(engine->requests("/Update")[0]["props"]["filePath"], ui::Json("/pictures/a.png"));

  struct Case {
    bool alpha;
    const char* type;
  };
  // An image with an alpha channel is offered as png, which can keep it, and one without as jpg.
  // The save panel answers nothing in both rounds, so no export may follow.
  for (const Case& c : {Case{true, "png"}, Case{false, "jpg"}}) {
    alpha = c.alpha;
    savePanels.clear();
    saveAnswer.clear();
    tap("floatingbar/FLTB.Image.Export");
    ASSERT_EQ(savePanels.size(), 1u) << c.type;
    EXPECT_EQ(savePanels[0]["allowedFileTypes"], ui::Json::array({ui::Json(c.type)})) << c.type;
    EXPECT_TRUE(engine->requests("/Export").empty()) << c.type;
  }
  // The alpha is still false from the last round, so the panel offers jpg and the path fits it.
  saveAnswer = {"/pictures/out.jpg"};
  tap("floatingbar/FLTB.Image.Export");
  ASSERT_EQ(engine->requests("/Export").size(), 1u);
  EXPECT_EQ(engine->requests("/Export")[0]["filePath"], ui::Json("/pictures/out.jpg"));
}

// Needs no document: the button stands alone in a navigator, which it uses for its popup. open()
// is never called, so there is no workspace in this test.
TEST_F(FloatingbarTest, ADialogButtonOpensByItselfOnceAndIsDisabledWhileOpen) {
  tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
      .routes = {{"/", [](ui::BuildContext&) {
                    return ui::Center({.child = ui::make<FloatingbarDialogButton>(FloatingbarDialogButtonProps{
                                           .name = "auto",
                                           .icon = "fill-color",
                                           .child = [](ui::BuildContext&) { return ui::SizedBox({.width = 50, .height = 50, .key = ui::ValueKey("auto/panel")}); },
                                           .openOnFirstBuild = true,
                                           .key = ui::ValueKey("auto/button")})});
                  }}}}));
  auto& button = tester.state<FloatingbarDialogButtonState>(key("auto/button"));
  // Stops 20 ms short of the delay and then goes 20 ms past it, which pins the opening to the
  // delay from both sides.
  pump(FloatingbarDialogButton::kAutoOpenDelay - 20ms);
  EXPECT_FALSE(button.open());
  pump(40ms);
  settle();
  EXPECT_TRUE(button.open());
  EXPECT_TRUE(shows("auto/panel"));
  const auto enabled = [&] {
    return static_cast<bool>(tester.widget<MyIconButton>(key("floatingbar_button/auto")).props.onPressed);
  };
  EXPECT_FALSE(enabled());
  // A click outside closes the popup; the button comes back a while later.
  tester.tapAt({5, 590});
  // The state counts as open until the close delay is over, 100 ms after this check, and the
  // button stays disabled as long. A press in between therefore cannot open a second popup over
  // the closing one.
  pump(FloatingbarDialogButton::kCloseDelay - 100ms);
  EXPECT_TRUE(button.open());
  pump(200ms);
  EXPECT_FALSE(button.open());
  EXPECT_TRUE(enabled());
  // Rebuilt, it does not open again.
  settle();
  pump(1s);
  EXPECT_FALSE(button.open());
  EXPECT_FALSE(shows("auto/panel"));
}


// Links.

class LinkFloatingbarTest : public FloatingbarTest {
protected:
  LinkFloatingbarTest() {
    ui::unawaited(ensureGlobalDirectories());  // where the thumbnails go
    // With three pages, 3 is the last number accepted and 4 the first one outside, which the page
    // field tests rely on.
    pageCount = 3;
    annotations.push_back(item(9, "Link", Rect::fromLTRB(200, 520, 300, 540)));
  }
  AnnotationLink& link() { return dynamic_cast<AnnotationLink&>(element(9)); }
  // As the link tool leaves a link it has drawn: selected for editing.
  void selectForEditing() {
    // The editor and link are passed as parameters and not captured: a coroutine keeps copies of
    // its parameters, while the captures would be gone with the temporary lambda once it first
    // suspends. Editing starts after the selection is done, since it acts on the selected element.
    ui::unawaited([](Editor* e, PDFElement* link) -> ui::Future<void> {
      co_await e->select(link);
      e->startEditSelectedElement();
    }(&editor(), &element(9)));
    settle();
    // Long enough for the editor to open by itself after its delay.
    pump(1s);
  }
  bool editorShown() { return tester.any(ui::find::byType<LocationEditingDialog>()); }
  void openEditor() {
    tap("floatingbar_button/edit_floatingbar_hyperlink");
    ASSERT_TRUE(editorShown());
  }
  // Replaces the field's whole text, confirms it with Enter and waits until the popup has closed,
  // so the caller can look at the requests right away.
  void typeAndEnter(const ui::Key& field, const std::string& text) {
    tester.enterText(ui::find::byKey(field), text);
    settle();
    tester.sendKey(ui::LogicalKeyboardKey::enter);
    settle();
    pump(1s);
  }
  // The "A" of every "/Update" since the requests were cleared.
  std::vector<ui::Json> actionsSent() {
    std::vector<ui::Json> out;
    for (const ui::Json& r : engine->requests("/Update"))
      if (r["props"].contains("A")) out.push_back(r["props"]["A"]);
    return out;
  }
  // The action for a page of the document has type 1 and counts pages from 0, so page 3 in the
  // field is page 2 here. An address has type 2 and a "uri" instead.
  static ui::Json pageAction(int page, double x, double y, bool fit) {
    return ui::Json::object({{"type", 1},
                             {"dest", ui::Json::object({{"page", page}, {"fit", fit}, {"x", x}, {"y", y}, {"zoom", 1.0}})}});
  }
};

TEST_F(LinkFloatingbarTest, ALinkJustDrawnOpensItsEditorOnceAndClosedEmptyStaysWithoutTarget) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  selectForEditing();
  ASSERT_TRUE(shows("LinkActionbar/9"));
  ASSERT_TRUE(editorShown()) << "a link drawn opens its target editor by itself";
  EXPECT_TRUE(shows("floatingbar/link_remove"));
  EXPECT_FALSE(shows("floatingbar/copy")) << "a link's bar has no copy button";
  EXPECT_FALSE(tester.any(ui::find::byKey(LocationEditingDialog::thumbKey))) << "an empty page field shows no page";
  engine->clearRequests();
  // Enter closes it; with nothing typed the link keeps no target.
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  settle();
  pump(1s);
  EXPECT_FALSE(editorShown());
  EXPECT_TRUE(actionsSent().empty());

  // Later rebuilds of the bar do not open it again.
  frameAt(50);
  frameAt(0);
  pump(1s);
  EXPECT_TRUE(shows("LinkActionbar/9"));
  EXPECT_FALSE(editorShown());
}

TEST_F(LinkFloatingbarTest, APageOutsideTheDocumentOrNoNumberLeavesTheLinkAsItWas) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  select(9);
  ASSERT_TRUE(shows("LinkActionbar/9"));
  EXPECT_FALSE(editorShown()) << "a link only selected does not open its editor";
  // 0 and 4 lie just outside the pages 1 to 3, and "2x" starts with a valid number but is not one.
  // For each the thumbnail is absent, Enter still closes the editor, and no action is sent.
  for (const char* typed : {"0", "4", "-1", "two", "2x"}) {
    openEditor();
    ASSERT_NO_FATAL_FAILURE() << typed;
    tester.enterText(ui::find::byKey(LocationEditingDialog::pageFieldKey), typed);
    settle();
    EXPECT_FALSE(tester.any(ui::find::byKey(LocationEditingDialog::thumbKey))) << typed;
    engine->clearRequests();
    tester.sendKey(ui::LogicalKeyboardKey::enter);
    settle();
    pump(1s);
    EXPECT_FALSE(editorShown()) << typed;
    EXPECT_TRUE(actionsSent().empty()) << typed;
  }
  openEditor();
  tester.enterText(ui::find::byKey(LocationEditingDialog::pageFieldKey), "2");
  settle();
  ASSERT_TRUE(tester.any(ui::find::byKey(LocationEditingDialog::thumbKey)));
  // The field counts from 1 and the thumbnail from 0, so 2 shows index 1.
  EXPECT_EQ(tester.widget<Thumbnail>(ui::find::byKey(LocationEditingDialog::thumbKey)).props.pageIndex, 1);
  // Typing 3 and Enter: the third page, at its top left, fitted.
  engine->clearRequests();
  typeAndEnter(LocationEditingDialog::pageFieldKey, "3");
  EXPECT_FALSE(editorShown()) << "Enter closes the editor";
  EXPECT_EQ(actionsSent(), std::vector<ui::Json>{pageAction(2, 0, 0, true)});
}

TEST_F(LinkFloatingbarTest, WebModeSetsTheAddressAndIgnoresThePageField) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  select(9);
  openEditor();
  ASSERT_NO_FATAL_FAILURE();
  // A valid page is typed before the switch, so there is a page target that could wrongly be sent.
  // The comparison at the end allows the address action alone.
  tester.enterText(ui::find::byKey(LocationEditingDialog::pageFieldKey), "2");
  settle();
  tester.tap(ui::find::byKey(LocationEditingDialog::webTabKey));
  settle();
  ASSERT_TRUE(tester.any(ui::find::byKey(LocationEditingDialog::urlFieldKey)));
  EXPECT_FALSE(tester.any(ui::find::byKey(LocationEditingDialog::pageFieldKey)));
  engine->clearRequests();
  typeAndEnter(LocationEditingDialog::urlFieldKey, "https://example.org/a");
  EXPECT_FALSE(editorShown());
  EXPECT_EQ(actionsSent(), std::vector<ui::Json>{ui::Json::object({{"type", 2}, {"uri", "https://example.org/a"}})});
}

// Picks a point with the locator (page 2 at 30, 40), types 3 after it when asked, and closes.
class LocatorPickTest : public LinkFloatingbarTest, public ::testing::WithParamInterface<bool> {};

// The same pick is tested twice, by the parameter: closed as it is, or with another page typed
// after it. The last thing done has to win.
TEST_P(LocatorPickTest, APickKeepsItsPointWithoutFitAndTypingAfterItDropsThePoint) {
  {
    const bool typeAfter = GetParam();
    open();
    ASSERT_NO_FATAL_FAILURE();
    int asked = 0;
    // Answers at once with a finished future in place of the real locator. Page 1 is the second
    // page, as destinations count from 0, and fit is set so that the test can tell when it is
    // dropped.
    const auto locate = [&asked](Editor&, std::optional<Destination>) {
      ++asked;
      return ui::Future<std::optional<Destination>>::value(
          Destination{.page = 1, .offset = {30, 40}, .zoom = 1, .fit = true});
    };
    AnnotationLink* l = &link();
    Editor* e = &editor();
    // The panel alone, in a navigator of its own; emptying the tree closes it.
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [=](ui::BuildContext&) -> ui::WidgetRef {
                      return ui::Center({.child = ui::make<LocationEditingDialog>(
                                             LocationEditingDialogProps{.link = l, .editor = e, .locate = locate})});
                    }}}}));
    settle();
    engine->clearRequests();
    tester.tap(ui::find::byKey(LocationEditingDialog::locateKey));
    settle();
    EXPECT_EQ(asked, 1);
    // The pick is the link's target at once, and its page shows in the field.
    EXPECT_EQ(actionsSent(), std::vector<ui::Json>{pageAction(1, 30, 40, true)});
    EXPECT_EQ(tester.widget<ui::TextFieldWidget>(ui::find::byKey(LocationEditingDialog::pageFieldKey)).props.controller->text(),
              "2");
    if (typeAfter) {
      tester.enterText(ui::find::byKey(LocationEditingDialog::pageFieldKey), "3");
      settle();
    }
    // Cleared after the pick and the typing, so what is left is only what closing the panel
    // writes.
    engine->clearRequests();
    unmount();
    settle();
    if (typeAfter) {
      // Page 3 is index 2, and the point 30, 40 belonged to the page before it, so the action
      // starts at 0, 0 with fit again.
      EXPECT_EQ(actionsSent(), std::vector<ui::Json>{pageAction(2, 0, 0, true)}) << "typing forgot the point";
    } else {
      EXPECT_EQ(actionsSent(), std::vector<ui::Json>{pageAction(1, 30, 40, false)}) << "closed: the point without fit";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LinkFloatingbar, LocatorPickTest, ::testing::Bool());

// The result still counts from 1, and both ends of the range are taken. Spaces around the number
// are allowed, inside it they are not, and a number too large for an int is refused instead of
// wrapping round to some page.
TEST(LinkPageNumberTest, OnlyWholeNumbersOfThePagesAreTaken) {
  EXPECT_EQ(linkPageNumber("1", 3), 1);
  EXPECT_EQ(linkPageNumber(" 3 ", 3), 3);
  for (const char* text : {"", "0", "4", "-2", "1.5", "x", "2 3", "99999999999999"})
    EXPECT_EQ(linkPageNumber(text, 3), std::nullopt) << text;
}

// The text bar, over a storage the test sets.

ui::Json face(const char* family, const char* name, bool bold = false, bool italic = false) {
  return ui::Json::object({{"family", family}, {"name", name}, {"bold", bold}, {"italic", italic}});
}

// Records each setter as a line of text for comparison. Colour, size, family and traits are only
// recorded and do not change the styles, so the bar goes on showing what select() last set until
// the test sets something else.
class TestStorage final : public TextStorage {
public:
  void setColor(ui::Color color) override { calls.push_back("color " + std::to_string(color.value)); }
  void setFontSize(double size) override { calls.push_back("size " + std::to_string(int(size))); }
  void setFontFamily(const std::string& faceName) override { calls.push_back("family " + faceName); }
  ui::TextAlign align() const override { return alignment; }
  void setAlign(ui::TextAlign a) override {
    // Unlike the other setters this one keeps its value and notifies, because the bar reads
    // align() again to decide which button is the current one.
    alignment = a;
    calls.push_back(std::string("align ") + (a == ui::TextAlign::start ? "start" : a == ui::TextAlign::center ? "center" : "end"));
    notifyListeners();
  }
  void setFaceTrait(const FaceTrait& trait, bool on) override {
    // The trait is told by its address, which works because FaceTrait::bold() returns a reference
    // to one shared object; comparing a copy would record italic.
    calls.push_back(std::string(&trait == &FaceTrait::bold() ? "bold " : "italic ") + (on ? "on" : "off"));
  }
  std::vector<PDFTextStyle> selectedStyles() const override { return styles; }
  ui::FocusNode& focusNode() override { return node; }
  bool inited() const override { return ready; }

  // Sets one style for each pair of face name and size, as a selection across several pieces of
  // text would give, and tells the bar.
  void select(std::vector<std::pair<const char*, double>> faceAndSize) {
    styles.clear();
    for (const auto& [name, size] : faceAndSize)
      styles.push_back(PDFTextStyle{faceManager().findFace(name), size, ui::Color(0xFF000000)});
    notifyListeners();
  }

  // For a field the test has set directly, such as ready, which notifies nobody by itself.
  void changed() { notifyListeners(); }

  std::vector<PDFTextStyle> styles;
  ui::TextAlign alignment = ui::TextAlign::center;
  bool ready = true;
  std::vector<std::string> calls;
  ui::FocusNode node;
};

class TextFloatingbarTest : public FloatingbarTest {
protected:
  TextFloatingbarTest() {
    ui::Json faces = ui::Json::array();
    // Each family covers a case: Helvetica has both traits and their combination, Times a bold but
    // no italic, Courier neither, and Heavy only a bold face whose name differs from its family's.
    for (ui::Json f : {face("Helvetica", "Helvetica"), face("Helvetica", "Helvetica-Bold", true),
                       face("Helvetica", "Helvetica-Oblique", false, true),
                       face("Helvetica", "Helvetica-BoldOblique", true, true), face("Times", "Times-Roman"),
                       face("Times", "Times-Bold", true), face("Courier", "Courier"), face("Heavy", "Heavy Bold", true)})
      faces.push_back(f);
    engine->answer("/IsAvailableFacesInited", ui::Json::object({{"inited", true}}));
    engine->answer("/LoadAvailableFaces", ui::Json::object({{"faces", faces}}));
  }
  // The storage is a member of this class and is destroyed before the base destructor runs. The
  // bar listens to it, so the tree has to be unmounted here already.
  ~TextFloatingbarTest() override { unmount(); }

  // The processing connection comes after the document's, so that the document's is the last.
  void startProcessor() { processor().init(); }

  void showBar() {
    // The builder copies these pointers and may run at any rebuild, so the storage and the element
    // have to outlive the tree. Element 5 comes from the document, so open() must have been
    // called.
    TestStorage* s = &storage;
    PDFElement* e = &element(5);
    int* removed = &removals;
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [=](ui::BuildContext&) -> ui::WidgetRef {
                      return ui::Center({.child = ui::make<TextEditingFloatingbar>(*e, *s, [removed] { ++*removed; })});
                    }}}}));
  }
  bool enabled(const ui::Key& key) {
    return static_cast<bool>(tester.widget<MyIconButton>(ui::find::byKey(key)).props.onPressed);
  }
  void press(const ui::Key& key) {
    tester.tap(ui::find::byKey(key));
    settle();
  }
  // Whether the trait button is drawn on.
  bool on(const std::string& label) {
    const auto& box = tester.widget<ui::ContainerWidget>(ui::find::byKey(TextEditingFloatingbar::traitKey(label + "/box")));
    return box.props.decoration && box.props.decoration->color != ui::Colors::transparent;
  }

  TestStorage storage;
  int removals = 0;
};

// The bar needs two things, the list of fonts and a storage that is ready, and stays empty until
// it has both. They are made to arrive one after the other to check each alone.
TEST_F(TextFloatingbarTest, NothingShowsBeforeTheFontsAndTheStylesAreKnown) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  startProcessor();
  storage.select({{"Helvetica", 12}});
  storage.ready = false;
  ASSERT_FALSE(faceManager().isLoaded());
  // Builds the bar without a settle after it, so the reply with the fonts has not come in yet for
  // the next check.
  showBar();
  EXPECT_FALSE(tester.any(ui::find::byKey(TextEditingFloatingbar::traitKey("Bold")))) << "before the fonts";
  settle();
  ASSERT_TRUE(faceManager().isLoaded());
  EXPECT_FALSE(tester.any(ui::find::byKey(TextEditingFloatingbar::traitKey("Bold")))) << "before the styles";
  storage.ready = true;
  storage.changed();
  settle();
  EXPECT_TRUE(tester.any(ui::find::byKey(TextEditingFloatingbar::traitKey("Bold"))));
  EXPECT_TRUE(tester.any(ui::find::byKey(TextEditingFloatingbar::familyKey())));
}

TEST_F(TextFloatingbarTest, TheBarShowsWhatTheSelectionSharesAndSwitchesTraitsAndAlignment) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  startProcessor();
  storage.select({{"Helvetica", 12}, {"Helvetica", 14}});
  showBar();
  settle();
  const auto sizeShown = [&] { return tester.widget<FontSizeMenuButton>(ui::find::byKey(TextEditingFloatingbar::sizeKey())).props.value; };
  EXPECT_EQ(sizeShown(), std::nullopt) << "two sizes show none";
  // The faces differ but the size is shared, so 12 is shown: each property is compared by itself.
  storage.select({{"Helvetica", 12}, {"Helvetica-Oblique", 12}});
  settle();
  EXPECT_EQ(sizeShown(), 12);

  // A family without italic: Italic is disabled.
  storage.select({{"Courier", 12}});
  settle();
  EXPECT_FALSE(enabled(TextEditingFloatingbar::traitKey("Italic")));
  EXPECT_FALSE(enabled(TextEditingFloatingbar::traitKey("Bold")));

  // Every switchable face bold: Bold is on, and a press takes it off.
  storage.select({{"Helvetica-Bold", 12}, {"Times-Bold", 12}, {"Courier", 12}});
  settle();
  EXPECT_TRUE(on("Bold"));
  EXPECT_FALSE(on("Italic"));
  storage.calls.clear();
  press(TextEditingFloatingbar::traitKey("Bold"));
  EXPECT_EQ(storage.calls, std::vector<std::string>{"bold off"});
  // Times-Roman has a bold sister in Times-Bold but is not bold itself, which is enough to turn
  // the button off.
  storage.select({{"Helvetica-Bold", 12}, {"Times-Roman", 12}});
  settle();
  EXPECT_FALSE(on("Bold")) << "one face that could be bold is not";

  // The current alignment cannot be pressed; another one sets it.
  EXPECT_FALSE(enabled(TextEditingFloatingbar::alignKey("center")));
  EXPECT_TRUE(enabled(TextEditingFloatingbar::alignKey("start")));
  storage.calls.clear();
  // The storage starts at center. Setting end notifies the bar, after which end is the disabled
  // button and center can be pressed again.
  press(TextEditingFloatingbar::alignKey("end"));
  EXPECT_EQ(storage.calls, std::vector<std::string>{"align end"});
  EXPECT_FALSE(enabled(TextEditingFloatingbar::alignKey("end")));
  EXPECT_TRUE(enabled(TextEditingFloatingbar::alignKey("center")));

  press(TextEditingFloatingbar::removeKey());
  EXPECT_EQ(removals, 1);
}

TEST_F(TextFloatingbarTest, AFamilyIsSetByItsFirstFaceAndOnlyWhenInstalled) {
  open();
  ASSERT_NO_FATAL_FAILURE();
  startProcessor();
  storage.select({{"Helvetica", 12}});
  std::string answer;
  win();
  // Stands for the user's choice in the native menu: the intent is the family picked, read at each
  // press from the variable the loop sets.
  host->on("/PopupMenu", [&](const ui::Json&) { return ui::Json::object({{"intent", answer}}); });
  showBar();
  settle();
  // Looks up a face that is not in the engine's list, so its name is known to the manager without
  // being installed. Choosing it must still set nothing.
  faceManager().findFace("Subset+Doc");
  // Times gives Times-Roman, the first of its faces in the list, and Heavy gives "Heavy Bold",
  // which shows that a face's name is set and not the family's. The other three answers leave the
  // storage untouched.
  for (const char* chosen : {"Times", "Heavy", "", "Nowhere", "Subset+Doc"}) {
    answer = chosen;
    storage.calls.clear();
    press(TextEditingFloatingbar::familyKey());
    std::vector<std::string> expected;
    if (answer == "Times") expected = {"family Times-Roman"};
    if (answer == "Heavy") expected = {"family Heavy Bold"};
    EXPECT_EQ(storage.calls, expected) << chosen;
  }
}


TEST_F(TextFloatingbarTest, ASelectedFreeTextShowsTheTextBarWithItsStyle) {
  // Added before open(), since the annotations are read when the page loads.
  annotations.push_back(item(10, "FreeText", Rect::fromLTRB(200, 600, 400, 640)));
  open();
  ASSERT_NO_FATAL_FAILURE();
  // Comes after open(), which answers on the last connection and needs that to be the document's.
  // The fonts are loaded over this one.
  startProcessor();
  select(10);
  pump(1s);
  settle();
  ASSERT_TRUE(shows("TextEditingFloatingbar/10"));
  EXPECT_GT(container().contentWidth(), Floatingbar::kMinimumWidth);
  EXPECT_EQ(tester.widget<FontSizeMenuButton>(ui::find::byKey(TextEditingFloatingbar::sizeKey())).props.value,
            AnnotationText::kDefaultFontSize);
  // A free text keeps left for start: its button is the current one.
  EXPECT_FALSE(tester.widget<MyIconButton>(ui::find::byKey(TextEditingFloatingbar::alignKey("start"))).props.onPressed);
}

// A width above 0 but not above the minimum counts as measured and still hides the bar. This keeps
// a bar that has only its padding so far from flashing up empty.
TEST_F(TextFloatingbarTest, ABarMeasuredTooNarrowIsNeverShownUntilTheFontsWidenIt) {
  annotations.push_back(item(10, "FreeText", Rect::fromLTRB(200, 600, 400, 640)));
  open();
  ASSERT_NO_FATAL_FAILURE();
  // Before the fonts the text bar is its padding alone: no processing connection loads them yet.
  select(10);
  pump(1s);
  settle();
  ASSERT_FALSE(faceManager().isLoaded());
  // The container has taken the element on, so the missing bar is due to its width alone and not
  // to a selection that never arrived.
  EXPECT_EQ(container().shownElement(), &element(10));
  EXPECT_GT(container().contentWidth(), 0) << "measured";
  EXPECT_LE(container().contentWidth(), Floatingbar::kMinimumWidth);
  EXPECT_FALSE(shows("TextEditingFloatingbar/10"));
  // Frames do not show it either.
  frameAt(20);
  EXPECT_FALSE(shows("TextEditingFloatingbar/10"));
  // The fonts arrive: the bar is measured anew and shows.
  startProcessor();
  // Nothing is selected anew here. The arrival of the fonts alone has to make the container
  // measure the same bar again and show it.
  ui::unawaited(faceManager().ensureLoaded());
  settle();
  pump(1s);
  settle();
  ASSERT_TRUE(faceManager().isLoaded());
  EXPECT_GT(container().contentWidth(), Floatingbar::kMinimumWidth);
  EXPECT_TRUE(shows("TextEditingFloatingbar/10"));
}

}  // namespace
}  // namespace vellora
