// The arena of open documents against the scripted engine: the mode bars' places and their
// animation through a mode switch, the editor view telling each tab's engine when it comes to the
// foreground or goes to the background, and the add-signature hook that each arena's editor owns.
#include "app/workspace/arena/arena.h"

#include <gtest/gtest.h>

#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// The tab strip's bookkeeping of which tab is selected.
class Tabs : public TabList {
public:
  // The strip's order, which also decides which tab is last. The selected pointer below does not
  // own its tab and is null until the first select.
  std::vector<TabRef> tabs;
  TabData* selected = nullptr;

  void add(const TabRef& tab) {
    tabs.push_back(tab);
    tab->_attach(this);
  }
  // The selection changes before either tab is told, so a tab that asks isSelectedTab from its
  // callback gets the new answer. On the first select the old pointer is null and no tab is
  // unselected; choosing the selected tab again sends it both calls.
  void select(const TabRef& tab) {
    TabData* old = selected;
    selected = tab.get();
    for (const TabRef& t : tabs)
      if (t.get() == old) t->_didUnselect();
    tab->_didSelect();
  }
  // Clears the tabs' pointers to this strip, which must not outlive it.
  void detach() {
    for (const TabRef& t : tabs) t->_attach(nullptr);
  }
  bool isSelectedTab(const TabData& tab) const override { return &tab == selected; }
  bool isCarriedOutTab(const TabData&) const override { return true; }
  bool isLastTab(const TabData& tab) const override { return !tabs.empty() && tabs.back().get() == &tab; }
  void _tabDidFinishDisposing(TabData&) override {}
};

class ArenaTest : public testing::EngineViewTest {
protected:
  ArenaTest() : EngineViewTest("arena-test") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
  }
  // The order matters: the views go first because they use the documents, then the tabs let go of
  // the strip, and the documents are released last, while the engine of the base fixture still
  // exists.
  ~ArenaTest() override {
    unmount();
    tabs.detach();
    workspaces.clear();
  }

  // An open document in a tab of the strip.
  std::shared_ptr<Workspace> open(const std::string& path) {
    auto workspace = Workspace::withURL(path, std::nullopt, collaborators);
    tabs.add(workspace);
    workspaces.push_back(workspace);
    // The load needs the page sizes, so it is started without waiting. The sizes then go to the
    // newest connection, the one this document has just opened.
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(2)), engine->last());
    pump();
    EXPECT_TRUE(workspace->editor().success());
    return workspace;
  }
  // Places the arenas side by side at equal widths. A second call replaces the tree, so an arena
  // left out of the new list is closed.
  void show(std::vector<ui::WidgetRef> arenas) {
    std::vector<ui::WidgetRef> columns;
    for (auto& arena : arenas) columns.push_back(ui::Expanded({.child = std::move(arena)}));
    tester.pumpWidget(ui::Row({.children = std::move(columns)}));
    pump();
  }
  // Lists the states sent so far, oldest first. Connections are numbered in the order the
  // documents were opened: 0 for a and 1 for b. An index out of range throws.
  std::vector<std::string> lifeCycles(std::size_t connection) {
    std::vector<std::string> states;
    for (const ui::Json& r : engine->connections.at(connection).received)
      if (r["_name"] == ui::Json("/LifeCycle.Set")) states.push_back(r["state"].stringOr(""));
    return states;
  }
  double top(const char* key) { return tester.getRect(ui::find::byKey(ui::ValueKey(key))).top; }

  WorkspaceCollaborators collaborators;
  Tabs tabs;
  std::vector<std::shared_ptr<Workspace>> workspaces;
};

TEST_F(ArenaTest, SwitchingTabsSendsBackgroundToTheLeftTabAndForegroundToTheChosenOne) {
  auto a = open("/docs/a.pdf");
  auto b = open("/docs/b.pdf");
  // Selected before its view is mounted, so the arena finds the selection already made and has no
  // change to report.
  tabs.select(a);
  show({ui::make<Arena>(a), ui::make<Arena>(b)});
  // A tab already selected when its view comes gets nothing.
  EXPECT_TRUE(lifeCycles(0).empty());
  EXPECT_TRUE(lifeCycles(1).empty());

  tabs.select(b);
  pump();
  EXPECT_EQ(lifeCycles(0), std::vector<std::string>{"background"});
  EXPECT_EQ(lifeCycles(1), std::vector<std::string>{"foreground"});
  tabs.select(a);
  pump();
  EXPECT_EQ(lifeCycles(0), (std::vector<std::string>{"background", "foreground"}));
  EXPECT_EQ(lifeCycles(1), (std::vector<std::string>{"foreground", "background"}));
  // Telling the tab again without a change sends nothing.
  a->_didSelect();
  pump();
  EXPECT_EQ(lifeCycles(0).size(), 2u);
}

TEST_F(ArenaTest, EachArenaServesTheAddSignatureDialogOfItsOwnEditorWhileItLives) {
  auto a = open("/docs/a.pdf");
  auto b = open("/docs/b.pdf");
  EXPECT_FALSE(a->editor().hasAddSignatureHook());
  show({ui::make<Arena>(a), ui::make<Arena>(b)});
  EXPECT_TRUE(a->editor().hasAddSignatureHook());
  EXPECT_TRUE(b->editor().hasAddSignatureHook());
  // Closing b's view takes its hook back and leaves a's alone.
  show({ui::make<Arena>(a)});
  EXPECT_TRUE(a->editor().hasAddSignatureHook());
  EXPECT_FALSE(b->editor().hasAddSignatureHook());
  // With no hook to show a dialog the call has to complete on its own, or its caller would wait
  // for good.
  auto done = b->editor().addSignature();
  pump();
  EXPECT_TRUE(done.isCompleted());
}

TEST_F(ArenaTest, TheModeBarsSlideInAndOutAndAContentSwitchPassesThroughReading) {
  auto a = open("/docs/a.pdf");
  show({ui::make<Arena>(a)});
  Editor& editor = a->editor();
  ASSERT_TRUE(tester.any(ui::find::byKey(ui::ValueKey("ArenaView"))));
  EXPECT_EQ(tester.getRect(ui::find::byKey(ui::ValueKey("ArenaView"))), Rect::fromLTWH(0, 0, 800, 600));
  EXPECT_EQ(top("AnnotationModebar"), -40);
  EXPECT_EQ(top("ContentModebar"), -40);
  // The bars are centred in the 800 wide view: (800 - 480) / 2 = 160 here and (800 - 240) / 2 =
  // 280 for the content bar. Being 32 high, a bar at -40 ends at -8, fully above the view.
  EXPECT_EQ(tester.getRect(ui::find::byKey(ui::ValueKey("AnnotationModebar"))), Rect::fromLTWH(160, -40, 480, 32));
  EXPECT_EQ(tester.getRect(ui::find::byKey(ui::ValueKey("ContentModebar"))), Rect::fromLTWH(280, -40, 240, 32));
  for (const char* layer : {"RootLayer", "AnnotationLayer", "ContentLayer", "IndicatorLayer"})
    EXPECT_EQ(tester.getRect(ui::find::byKey(ui::ValueKey(layer))), Rect::fromLTWH(0, 0, 800, 600)) << layer;

  editor.setMode(editor.annotationMode());
  pump();
  // Halfway through the 160 ms slide the bar lies between -40 and 4. The bounds are left loose so
  // that the test does not depend on the curve.
  tester.pump(80ms);
  EXPECT_GT(top("AnnotationModebar"), -40);
  EXPECT_LT(top("AnnotationModebar"), 4);
  tester.pump(80ms);
  EXPECT_EQ(top("AnnotationModebar"), 4);

  // Going from one editing mode to another takes two steps. The annotation bar slides out for 160
  // ms, the content mode starts 40 ms later, and then the content bar takes its own 160 ms to come
  // in.
  editor.setMode(editor.contentMode());
  pump();
  tester.pump(160ms);
  EXPECT_EQ(top("AnnotationModebar"), -40);
  EXPECT_EQ(top("ContentModebar"), -40);  // still in the reading mode
  tester.loop().advance(40ms);
  pump();
  ASSERT_TRUE(editor.mode().isContent());
  tester.pump(80ms);
  EXPECT_GT(top("ContentModebar"), -40);
  tester.pump(80ms);
  EXPECT_EQ(top("ContentModebar"), 4);
  EXPECT_EQ(top("AnnotationModebar"), -40);
}

}  // namespace
}  // namespace vellora
