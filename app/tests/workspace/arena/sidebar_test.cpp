// The sidebar of a document tab against the scripted engine: its saved state, the width divider,
// the tab bar and the tab switches, and the thumbnails panel following the document view, moving it
// by tap and arrow keys and loading only the thumbnails in view.
#include "app/workspace/arena/sidebar/sidebar.h"

#include <gtest/gtest.h>

#include "app/base/temp_path.h"
#include "app/controls/thumbnail.h"
#include "app/menu/intents.h"
#include "app/pdf/viewport.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/arena/sidebar/thumb_contents.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// The saved sidebar state as the constructor reads it.
struct SavedCase {
  const char* name;
  const char* saved;  // the "sidebar" value; empty: none
  // The visibility expected from visibleFlag() at once, and from visible() only after the document
  // counts as loaded.
  bool flag;
  double width;
  SidebarTab tab;
};

TEST(SidebarDataTest, ReadsTheSavedStateWithItsDefaultsAndKeepsAWidthInRange) {
  // Bad input ends in two ways. A number outside the range is pulled to the nearer end, so 5000
  // gives 400 and 5 gives 180. A value of the wrong type or an unknown tab name falls back to the
  // default, so the string "300" gives 220 and not 300.
  const SavedCase cases[] = {
      {"none", "", false, 220, SidebarTab::thumbs},
      {"visible", R"({"visible": true})", true, 220, SidebarTab::thumbs},
      {"integer width", R"({"width": 260})", false, 260, SidebarTab::thumbs},
      {"outline at 260", R"({"visible": true, "width": 260, "activeTab": "outline"})", true, 260, SidebarTab::outline},
      {"annotations", R"({"activeTab": "annotations"})", false, 220, SidebarTab::annotations},
      {"wrong case", R"({"activeTab": "Outline"})", false, 220, SidebarTab::thumbs},
      {"unknown tab", R"({"activeTab": "bookmarks"})", false, 220, SidebarTab::thumbs},
      {"wrong types", R"({"visible": "yes", "width": "300", "activeTab": 1})", false, 220, SidebarTab::thumbs},
      {"too wide", R"({"visible": true, "width": 5000})", true, 400, SidebarTab::thumbs},
      {"too narrow", R"({"width": 5})", false, 180, SidebarTab::thumbs},
  };
  for (const SavedCase& c : cases) {
    bool loaded = false;
    // The callback captures loaded by reference, so setting the variable below changes what this
    // same object reports without building a new one.
    SidebarData data([&] { return loaded; }, *c.saved ? ui::Json::parse(c.saved) : ui::Json::object());
    EXPECT_EQ(data.visibleFlag(), c.flag) << c.name;
    EXPECT_FALSE(data.visible()) << c.name << ": shown before the document loads";
    loaded = true;
    EXPECT_EQ(data.visible(), c.flag) << c.name;
    EXPECT_EQ(data.width(), c.width) << c.name;
    EXPECT_EQ(data.activeTab(), c.tab) << c.name;
    // What it saves reads back the same.
    SidebarData again([] { return true; }, data.state());
    // The states are compared rather than the input text: a width such as 5000 is already
    // corrected in the first object, and reading it again must change nothing more.
    EXPECT_EQ(again.state(), data.state()) << c.name;
  }
}

// Unlike the constructor, which pulls a width into 180 to 400, setWidth ignores one outside it: no
// change and no notification. Inside the range, 188 is the smallest width that keeps the sidebar
// open.
TEST(SidebarDataTest, WidthChangesOutsideTheRangeAreDroppedAndANarrowOneHidesTheSidebar) {
  SidebarData data([] { return true; }, ui::Json::parse(R"({"visible": true, "width": 300})"));
  int notified = 0;
  auto subscription = data.listen([&] { ++notified; });
  data.setWidth(179);
  data.setWidth(401);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(data.width(), 300);
  EXPECT_TRUE(data.visible());
  data.setWidth(188);
  EXPECT_EQ(data.width(), 188);
  EXPECT_TRUE(data.visible());
  data.setWidth(187);
  // One notification for 188 and one for 187: hiding the sidebar and putting its width back to 220
  // reach the listeners as a single change.
  EXPECT_EQ(notified, 2);
  EXPECT_FALSE(data.visible());
  EXPECT_EQ(data.width(), 220);
  // toggle() returns the new visibility. The sidebar comes back at 220, not at the 187 that closed
  // it.
  EXPECT_TRUE(data.toggle());
  EXPECT_EQ(data.width(), 220);
}

TEST(SidebarDataTest, TheActiveTabLeavesAHiddenSidebarHiddenAndItsIntentOpensIt) {
  SidebarData data([] { return true; }, ui::Json::object());
  int notified = 0;
  auto subscription = data.listen([&] { ++notified; });
  // Thumbs is already the active tab, so this call returns without opening anything or notifying.
  // The intent below names the same tab and does open the sidebar.
  data.setActiveTab(SidebarTab::thumbs);
  EXPECT_FALSE(data.visible());
  EXPECT_EQ(notified, 0);
  data.toggleWithIntent(SidebarThumbsIntent());
  EXPECT_TRUE(data.visible());
  EXPECT_EQ(data.activeTab(), SidebarTab::thumbs);
  data.toggleWithIntent(SidebarNoneIntent());
  EXPECT_FALSE(data.visible());
  // The sidebar is hidden again, but this time the tab really changes, and that is what opens it.
  data.setActiveTab(SidebarTab::annotations);
  EXPECT_TRUE(data.visible());
  EXPECT_EQ(data.activeTab(), SidebarTab::annotations);
  data.toggleWithIntent(SidebarOutlineIntent());
  EXPECT_EQ(data.activeTab(), SidebarTab::outline);
  EXPECT_EQ(describeSidebarTab(SidebarTab::thumbs), "#1.thumbs");
  EXPECT_EQ(data.focusNode(SidebarTab::annotations).debugLabel, "Sidebar/annotations");
}

// Splits the setup into make(), load() and show() so that a test can choose whether the widgets
// are mounted before or after the document loads. make() must come first, since the other two and
// the accessors use the workspace it creates.
class SidebarTest : public testing::EngineViewTest {
protected:
  static constexpr int kPages = 40;

  // The host's answers are registered before the setup and the pump, so that requests started
  // there already find them. The collaborators are completed here because make() passes them on to
  // the workspace.
  SidebarTest() : EngineViewTest("sidebar-test") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    // The host draws every page it is asked for.
    host->on("/Thumb.Load", [](const ui::Json& request) {
      // The picture is delivered as a file at the path the request names, which is why the reply
      // itself can be an empty object.
      ui::Image::blank(4, 5, ui::Color(0xFF336699u)).writePng(request["output"].asString());
      return ui::Json::object();
    });
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
    ui::unawaited(ensureGlobalDirectories());
    pump();
  }
  // The widget tree goes first because Arena was built on the workspace. The fixture's reference
  // is then dropped while the base class's host and engine still exist.
  ~SidebarTest() override {
    unmount();
    workspace.reset();
  }

  // A tab on a document of kPages pages with this saved sidebar state, not yet loaded.
  void make(const char* sidebar = nullptr) {
    // Without an argument the state stays unset, which means a tab with no saved entry at all, not
    // one with an empty sidebar entry.
    std::optional<ui::Json> state;
    if (sidebar) state = ui::Json::object({{"url", "/docs/a.pdf"}, {"sidebar", ui::Json::parse(sidebar)}});
    workspace = Workspace::withURL("/docs/a.pdf", state, collaborators);
  }
  // ensureLoaded() is only started here; the pump lets it reach the engine, and the page
  // dimensions sent to the latest connection then let the load finish. The assertion at the end
  // leaves only this helper when it fails, so the calling test goes on.
  void load() {
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(kPages)), engine->last());
    pump();
    ASSERT_TRUE(workspace->editor().success());
  }
  void show() {
    tester.pumpWidget(ui::make<Arena>(workspace));
    pump();
  }
  // Lets every animation run out.
  void settle() {
    // 40 frames of 16 ms make 640 ms of animation time.
    for (int i = 0; i < 40; ++i) pump(16ms);
  }

  SidebarData& data() { return workspace->sidebar(); }
  PDFViewport& viewport() { return *workspace->editor().viewport(); }
  // The width as laid out, which differs from data().width() while the sidebar is hidden, waiting
  // for the document or still sliding.
  double panelWidth() { return tester.getSize(ui::find::byKey(ui::ValueKey("SidebarPanel"))).width; }
  double dividerWidth() { return tester.getSize(ui::find::byKey(ui::ValueKey("SidebarDivider"))).width; }
  bool rowShown(int index) { return tester.any(ui::find::byKey(ThumbContents::rowKey(index))); }
  // The page whose thumbnail is highlighted; -1 for none.
  int selectedThumb() {
    std::vector<ui::Element*> found = tester.findAll(ui::find::byWidgetPredicate("selected thumbnail", [](const ui::Widget& w) {
      auto* thumb = dynamic_cast<const Thumbnail*>(&w);
      return thumb && thumb->props.selected;
    }));
    // Only the first match is reported, so a second highlighted thumbnail would go unnoticed here.
    if (found.empty()) return -1;
    return static_cast<const Thumbnail&>(found.front()->widget()).props.pageIndex;
  }
  std::vector<std::int64_t> thumbLoads() {
    std::vector<std::int64_t> pages;
    // Repeated requests are kept, so the size of the result counts requests and not distinct
    // pages.
    for (const ui::Json& r : host->requestsNamed("/Thumb.Load")) pages.push_back(r["pageIndex"].asInt());
    return pages;
  }
  void key(const ui::LogicalKeyboardKey& k) {
    tester.sendKey(k);
    pump();
  }
  // 0 when the panel is in place; a negative value means it is still shifted out to the left.
  double panelLeft(SidebarTab tab) {
    return tester.getRect(ui::find::byKey(ui::ValueKey(std::string("SidebarPanel/") + sidebarTabName(tab)))).left;
  }

  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
};

TEST_F(SidebarTest, ARestoredOpenSidebarWaitsForTheDocumentAndOpensAtItsWidthOnItsTab) {
  make(R"({"visible": true, "width": 300, "activeTab": "outline"})");
  // Mounted before the document is loaded on purpose: the saved state says visible, yet panel and
  // divider must take no room until then.
  show();
  EXPECT_EQ(panelWidth(), 0);
  EXPECT_EQ(dividerWidth(), 0);
  load();
  settle();
  EXPECT_EQ(panelWidth(), 300);
  EXPECT_EQ(dividerWidth(), 5);
  EXPECT_EQ(panelLeft(SidebarTab::outline), 0);
  // The tab's saved entry carries it back.
  EXPECT_EQ(workspace->props()["sidebar"], ui::Json::parse(R"({"visible": true, "width": 300, "activeTab": "outline"})"));
}

TEST_F(SidebarTest, AToggleBeforeTheDocumentLoadsTakesEffectOnceItHas) {
  make();
  show();
  // The toggle already reports true although nothing can be seen yet, because the wish is stored
  // apart from whether the document has loaded.
  EXPECT_TRUE(data().toggle());
  settle();
  EXPECT_EQ(panelWidth(), 0);
  load();
  settle();
  EXPECT_EQ(panelWidth(), 220);
  // The title bar's button and the intents reach the same state.
  workspace->toggleSidebarWithIntent(SidebarNoneIntent());
  pump();
  // Part way through closing, the width has to lie strictly between 0 and 220, which proves that
  // the sidebar slides and does not jump.
  tester.pump(150ms);
  EXPECT_GT(panelWidth(), 0);
  EXPECT_LT(panelWidth(), 220);
  settle();
  EXPECT_EQ(panelWidth(), 0);
  EXPECT_EQ(dividerWidth(), 0);
}

TEST_F(SidebarTest, DraggingTheDividerFollowsThePointerWithinItsRangeAndHidesBelowTheCollapseWidth) {
  make(R"({"visible": true})");
  load();
  show();
  settle();
  // One move from the divider's middle; the sidebar follows the pointer.
  const auto dragDivider = [this](double dx) {
    // The divider moves with the sidebar, so its position is looked up anew for each drag and dx
    // always counts from the current width.
    const ui::Offset start = tester.getCenter(ui::find::byKey(ui::ValueKey("SidebarDivider")));
    tester.down(start);
    // A single move hands over just the final width. Going to 179 in small steps would pass 187 on
    // the way and hide the sidebar instead of leaving it alone.
    tester.moveTo(start + ui::Offset(dx, 0));
    tester.up();
    settle();
  };
  // 220 + 60 = 280, within the range.
  dragDivider(60);
  EXPECT_EQ(data().width(), 280);
  EXPECT_EQ(panelWidth(), 280);
  dragDivider(-101);  // 179: dropped, the sidebar stays as it is
  EXPECT_EQ(data().width(), 280);
  EXPECT_TRUE(data().visible());
  dragDivider(200);  // 480: dropped too
  EXPECT_EQ(data().width(), 280);
  // 280 - 93 = 187 is still inside the accepted range but below 188, so it closes the sidebar
  // where 179 was ignored.
  dragDivider(-93);  // 187
  EXPECT_FALSE(data().visible());
  EXPECT_EQ(panelWidth(), 0);
  data().toggle();
  settle();
  EXPECT_EQ(panelWidth(), 220);
}

TEST_F(SidebarTest, TheTabBarSwitchesThePanelsAndATabSwitchBeforeThePagesExistStartsThemThere) {
  make();
  load();
  show();
  // Hidden and never shown: no pages yet.
  EXPECT_FALSE(tester.any(ui::find::byKey(ui::ValueKey("SidebarPages"))));
  data().setActiveTab(SidebarTab::annotations);
  settle();
  EXPECT_EQ(panelLeft(SidebarTab::annotations), 0);
  tester.tap(ui::find::byKey(Sidebar::tabButtonKey(SidebarTab::thumbs)));
  pump();
  // At 100 ms the panel is caught under way: -220 would be one full panel width to the left, 0 its
  // final place.
  tester.pump(100ms);
  // It comes in from the left, its place in the tab order.
  EXPECT_GT(panelLeft(SidebarTab::thumbs), -220);
  EXPECT_LT(panelLeft(SidebarTab::thumbs), 0);
  settle();
  EXPECT_EQ(data().activeTab(), SidebarTab::thumbs);
  EXPECT_EQ(panelLeft(SidebarTab::thumbs), 0);
  // Hidden again, the pages stay.
  data().setVisible(false);
  settle();
  EXPECT_TRUE(tester.any(ui::find::byKey(ui::ValueKey("SidebarPages"))));
}

TEST_F(SidebarTest, TheThumbnailsFollowThePageInViewAndATapMovesTheView) {
  make(R"({"visible": true})");
  load();
  show();
  settle();
  EXPECT_EQ(selectedThumb(), 0);
  EXPECT_TRUE(rowShown(0));
  EXPECT_FALSE(rowShown(12));
  // Only the rows in view ask for their pictures.
  for (std::int64_t page : thumbLoads()) EXPECT_LE(page, 3);
  // The loop above also passes on an empty list, so this makes sure that some pictures were
  // requested.
  EXPECT_FALSE(thumbLoads().empty());

  workspace->jumpToPage(12);
  settle();
  EXPECT_TRUE(rowShown(12));
  EXPECT_EQ(selectedThumb(), 12);
  EXPECT_EQ(viewport().mostVisiblePage(), 12);

  const auto before = thumbLoads().size();
  workspace->jumpToPage(14);
  settle();
  ASSERT_TRUE(rowShown(14));
  tester.tap(ui::find::byKey(ThumbContents::rowKey(14)));
  pump();
  EXPECT_EQ(viewport().mostVisiblePage(), 14);
  EXPECT_EQ(selectedThumb(), 14);
  EXPECT_GE(thumbLoads().size(), before);
  // A tap on the page already shown does nothing (no step to go back to).
  const bool couldGoBack = viewport().canGoBack();
  viewport().goBack();
  pump();
  ASSERT_TRUE(couldGoBack);
  // The page is read after the step back, so the check does not depend on how many history steps
  // the jumps and the tap left behind.
  const int current = static_cast<int>(viewport().mostVisiblePage());
  settle();
  ASSERT_TRUE(rowShown(current));
  const bool backBefore = viewport().canGoBack();
  tester.tap(ui::find::byKey(ThumbContents::rowKey(current)));
  pump();
  EXPECT_EQ(viewport().mostVisiblePage(), current);
  EXPECT_EQ(viewport().canGoBack(), backBefore);
}

TEST_F(SidebarTest, ArrowKeysMoveByOnePageAndStopAtTheEndsAndEscapeGivesTheFocusBack) {
  make(R"({"visible": true})");
  load();
  show();
  settle();
  // Besides moving the view to page 1, the tap gives the thumbnails panel the keyboard focus,
  // without which the arrow keys below would not reach it.
  tester.tap(ui::find::byKey(ThumbContents::rowKey(1)));
  pump();
  ASSERT_EQ(viewport().mostVisiblePage(), 1);
  ASSERT_TRUE(data().focusNode(SidebarTab::thumbs).hasFocus());
  key(ui::LogicalKeyboardKey::arrowUp);
  EXPECT_EQ(viewport().mostVisiblePage(), 0);
  // Already on the first page: the view stays at 0 and does not wrap round to 39.
  key(ui::LogicalKeyboardKey::arrowUp);
  EXPECT_EQ(viewport().mostVisiblePage(), 0);
  key(ui::LogicalKeyboardKey::arrowDown);
  EXPECT_EQ(viewport().mostVisiblePage(), 1);

  workspace->jumpToPage(kPages - 1);
  settle();
  EXPECT_EQ(selectedThumb(), kPages - 1);
  key(ui::LogicalKeyboardKey::arrowDown);
  EXPECT_EQ(viewport().mostVisiblePage(), kPages - 1);
  // The list still follows the next change.
  workspace->jumpToPage(20);
  settle();
  EXPECT_TRUE(rowShown(20));
  EXPECT_EQ(selectedThumb(), 20);

  key(ui::LogicalKeyboardKey::escape);
  EXPECT_FALSE(data().focusNode(SidebarTab::thumbs).hasFocus());
  EXPECT_TRUE(workspace->editor().focusScope().hasFocus());
}

TEST_F(SidebarTest, AHiddenSidebarOrAnotherTabDoesNotFollowAndCatchesUpWhenShown) {
  make(R"({"visible": true})");
  load();
  show();
  settle();
  data().setVisible(false);
  settle();
  workspace->jumpToPage(30);
  settle();
  // The hidden panel keeps its pages, so a missing row 30 shows that its list did not scroll along
  // with the view.
  EXPECT_FALSE(rowShown(30));
  data().setVisible(true);
  settle();
  EXPECT_TRUE(rowShown(30));
  EXPECT_EQ(selectedThumb(), 30);

  // The same holds for a visible sidebar on another tab: the thumbnails list stays where it was
  // until its tab is active again.
  data().setActiveTab(SidebarTab::outline);
  settle();
  workspace->jumpToPage(5);
  settle();
  EXPECT_FALSE(rowShown(5));
  data().setActiveTab(SidebarTab::thumbs);
  settle();
  EXPECT_TRUE(rowShown(5));
  EXPECT_EQ(selectedThumb(), 5);
}

TEST_F(SidebarTest, AnOutlineItemFromTheSelectionOpensAHiddenSidebarOnTheOutlineAndAsksAfterItOpened) {
  make(R"({"activeTab": "outline"})");
  load();
  // Selecting the outline tab would not open the sidebar, since it is the active tab already, so
  // this call has to show it by itself. No widgets are mounted; the request counter alone tells
  // when the outline would be asked.
  data().addOutlineItemWithCurrentSelection();
  EXPECT_TRUE(data().visible());  // already the outline tab, yet hidden
  pump();
  EXPECT_EQ(data().outlineItemRequests(), 0);
  // The request is held back until the sidebar has had 300 ms to open; before that the counter
  // must still be 0.
  tester.loop().advance(300ms);
  pump();
  EXPECT_EQ(data().outlineItemRequests(), 1);
  // Shown, the request comes at once.
  data().addOutlineItemWithCurrentSelection();
  // A zero advance runs what is already due without letting time pass, so a leftover delay would
  // show as a count of 1.
  tester.loop().advance(0ms);
  pump();
  EXPECT_EQ(data().outlineItemRequests(), 2);
}

}  // namespace
}  // namespace vellora
