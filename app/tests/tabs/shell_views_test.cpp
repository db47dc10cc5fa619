// The tab contents, a view bound to a tab, the home tab's page with its mode list and Home view,
// and a tab strip entry, in a window started against the fake host.
#include <gtest/gtest.h>

#include <malloc.h>

#include <fstream>

#include "app/actions/application_actions.h"
#include "app/menu/intents.h"
#include "app/base/temp_path.h"
#include "app/home/home_tab.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/thumb_service.h"
#include "app/tabs/window_scope.h"
#include "app/workspace/document_tab_factory.h"
#include "app/tabs/tab_bound.h"
#include "app/tabs/tab_contents.h"
#include "app/tabs/tab_model.h"
#include "app/tabs/tab_view.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/tests/support/fake_document_tab.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/image.h"
#include "toolkit/widgets/text.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes in use (its allocator keeps freed blocks for a while).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::FakeDocumentTab;

// A body that counts how often it was made and keeps a number of its own.
struct BodyCounts {
  // Raised in initState, while `disposed` is raised in dispose, so a rebuild of an existing body
  // changes neither.
  int created = 0;
  int disposed = 0;
};

class ProbeBody final : public ui::StatefulWidget {
public:
  ProbeBody(std::string name, BodyCounts& counts) : name(std::move(name)), counts(counts) {}
  const std::string name;
  // A reference into the fixture's map, written to as late as dispose, so the map has to outlive
  // the mounted body.
  BodyCounts& counts;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class ProbeBodyState final : public ui::State<ProbeBody> {
public:
  // Lives in the state object only: a value set by a test survives just as long as the same state
  // is kept, and a recreated body would show 0.
  int clicks = 0;

private:
  void initState() override { ++widget().counts.created; }
  void dispose() override { ++widget().counts.disposed; }
  ui::WidgetRef build(ui::BuildContext&) override {
    return ui::Text(widget().name + " " + std::to_string(clicks), {.key = ui::ValueKey(widget().name)});
  }
};

std::unique_ptr<ui::StateBase> ProbeBody::createState() const { return std::make_unique<ProbeBodyState>(); }

class ProbeTab final : public FakeDocumentTab {
public:
  ProbeTab(std::string url, BodyCounts& counts) : FakeDocumentTab(std::move(url)), counts(counts) {}
  BodyCounts& counts;
  // Gives a new widget on each call. The body's state carries over only if the container keeps the
  // widget's place in the tree.
  ui::WidgetRef contents() override { return ui::make<ProbeBody>(location, counts); }
};

// Records the selection hooks of a view bound to a tab.
class BoundProbe final : public TabBoundWidget {
public:
  BoundProbe(TabRef tab, std::vector<std::string>& calls) : TabBoundWidget(std::move(tab)), calls(calls) {}
  std::vector<std::string>& calls;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// The hooks append to the test's own vector, so both the order and the number of calls can be
// compared.
class BoundProbeState final : public TabBoundState<BoundProbe> {
  void onTabSelected() override { widget().calls.push_back("selected"); }
  void onTabUnselected() override { widget().calls.push_back("unselected"); }
  ui::WidgetRef build(ui::BuildContext&) override { return ui::SizedBox({}); }
};

std::unique_ptr<ui::StateBase> BoundProbe::createState() const { return std::make_unique<BoundProbeState>(); }

// Starts a window whose tab model makes probe tabs, or real workspaces on request. The saved tabs
// and recent files are read when the host is asked for them, so a test fills them before start().
class ShellViewsTest : public testing::EngineViewTest {
protected:
  ShellViewsTest() : EngineViewTest("shell-views-test") {
    WindowCollaborators collaborators;
    collaborators.createTabModel = [this](TabModelCallbacks callbacks, const ui::Json& tabStates) {
      DocumentTabFactory factory{
          .withURL = [this](const std::string& url) -> DocumentTabRef {
            // Looked up at each opening, so a test can restore probe tabs first and switch to real
            // workspaces later.
            if (realDocuments) return documentTabFactory().withURL(url);
            // The first use of a url creates its zeroed counts. A std::map keeps its elements in
            // place, so the reference stays valid while other urls are added.
            return std::make_shared<ProbeTab>(url, counts[url]);
          },
          .fromJSON = [this](const ui::Json& entry) -> DocumentTabRef {
            auto url = documentTabURLOf(entry);
            // A saved entry without a url gives no tab.
            return url ? std::make_shared<ProbeTab>(*url, counts[*url]) : nullptr;
          },
          .withNewDocumentInput = nullptr,
      };
      auto model = std::make_unique<TabModel>(TabModel::Options{.callbacks = std::move(callbacks), .documents = factory},
                                              tabStates);
      // The model is handed over to the caller on return; this plain pointer is the test's way to
      // it and is valid only while the window keeps it.
      tabs = model.get();
      return model;
    };
    appState().setWindowCollaborators(std::move(collaborators));
    host->on("/Window.VeskInit", [this](const ui::Json&) {
      return ui::Json::object({{"prefs", ui::Json::object()}, {"tabs", savedTabs}});
    });
    host->on("/History.Load", [this](const ui::Json&) { return ui::Json::object({{"items", recentItems}}); });
    host->on("/Thumb.Load", [this](const ui::Json& request) {
      thumbRequests.push_back(request);
      // Only the immediate reply. The outcome follows as a separate "RE:/Thumb.Load" message,
      // which answerThumbnails() sends when the test wants it.
      return ui::Json::object();
    });
  }
  // Unmounted here, before the members go: disposing the bodies still writes to `counts`, which is
  // destroyed ahead of the base class.
  ~ShellViewsTest() override { unmount(); }

  void start() {
    ui::unawaited(ensureGlobalDirectories());
    ui::Future<void> init = win().init();
    pump();
    // One pump has to be enough for the window to start; a start that waits on something else
    // would fail here.
    ASSERT_TRUE(init.isCompleted());
    ASSERT_NE(tabs, nullptr);
  }
  // The window's root as the program has it: the application's actions over the tab contents.
  void showContents() {
    tester.pumpWidget(ui::Actions({.actions = applicationActionManager().actions(),
                                   .child = WindowScope(win(), ui::make<TabContentsContainer>())}));
    pump();
  }
  // Draws every requested thumbnail (a file that exists) and answers the requests.
  void answerThumbnails() {
    for (const ui::Json& request : thumbRequests) {
      const std::string url = request["url"].asString();
      // For a missing file nothing is drawn, but the answer below is sent all the same. That is
      // how the host's failure to draw is played.
      if (std::filesystem::exists(url)) ui::Image::blank(20, 26, ui::Color(0xFF336699)).writePng(request["output"].asString());
      // "_to" carries the id of the request being answered, which pairs the delayed answer with
      // its load.
      host->sendEvent(ui::Json::object({{"_name", "RE:/Thumb.Load"}, {"_to", request["_id"]}, {"seconds", 0.1}}));
    }
    // Cleared before the pump, so requests that the answers set off are kept for the next check.
    thumbRequests.clear();
    pump();    // The pictures are read on the thumbnail service's thread and shown on a later turn.
    // Decoding runs on another thread, which pumping the loop doesn't wait for; the second pump
    // then shows the decoded pictures.
    thumbService().waitUntilDecoded();
    pump();
  }
  // Finds the tab anew on each call, and gives null once it is closed or when the url belongs to a
  // real workspace.
  std::shared_ptr<ProbeTab> probe(const std::string& url) {
    for (const auto& tab : tabs->tabs()) {
      if (auto found = std::dynamic_pointer_cast<ProbeTab>(tab); found && found->url() == url) return found;
    }
    return nullptr;
  }
  std::shared_ptr<HomeTab> home() {
    for (const auto& tab : tabs->tabs()) {
      if (auto found = std::dynamic_pointer_cast<HomeTab>(tab)) return found;
    }
    return nullptr;
  }
  bool await(ui::Future<bool> future) {
    // At most 20 pumps, so a future that never completes fails the expectation instead of hanging
    // the test. The result is read only when there is one.
    for (int i = 0; i < 20 && !future.isCompleted(); ++i) pump();
    EXPECT_TRUE(future.isCompleted());
    return future.isCompleted() && future.get();
  }

  ui::Json savedTabs = ui::Json::array();
  ui::Json recentItems = ui::Json::array();
  std::vector<ui::Json> thumbRequests;
  std::map<std::string, BodyCounts> counts;
  bool realDocuments = false;  // documents opened later are workspaces over the scripted engine
  TabModel* tabs = nullptr;
  // The intent the faked popup menu answers with, as if the user had picked that entry.
  std::string chosen;
};

TEST_F(ShellViewsTest, BodiesAreBuiltOnFirstSelectionKeptAcrossSwitchesAndReleasedWhenTheirTabCloses) {
  savedTabs = ui::Json::parse(R"([{"type":"workspace","url":"/a.pdf","selected":true},{"type":"workspace","url":"/b.pdf"},{"type":"workspace","url":"/c.pdf"}])");
  start();
  showContents();
  EXPECT_EQ(counts["/a.pdf"].created, 1);
  EXPECT_EQ(counts["/b.pdf"].created, 0);  // never selected yet
  // A mark in the state of a's body, looked for again after the switches below.
  tester.state<ProbeBodyState>(ui::find::byType<ProbeBody>()).clicks = 7;

  tabs->setSelected(probe("/b.pdf"));
  pump();
  EXPECT_EQ(counts["/b.pdf"].created, 1);
  // Page numbers follow the order of first selection: a gets 0, b gets 1 and c, selected later,
  // gets 2.
  EXPECT_EQ(probe("/a.pdf")->contentsPage, 0);
  EXPECT_EQ(probe("/b.pdf")->contentsPage, 1);

  tabs->setSelected(probe("/a.pdf"));
  pump();
  EXPECT_EQ(counts["/a.pdf"].created, 1);
  EXPECT_EQ(counts["/a.pdf"].disposed, 0);
  // Shows the contents through a freshly made widget tree of the same shape, which must update the
  // old bodies and not replace them.
  tester.pumpWidget(ui::Actions({.actions = applicationActionManager().actions(),
                                 .child = WindowScope(win(), ui::make<TabContentsContainer>())}));
  EXPECT_TRUE(tester.any(ui::find::text("/a.pdf 7")));  // the same body, its state as it was

  tabs->setSelected(probe("/c.pdf"));
  pump();
  // b is not selected at this point, so its body is released without any switch of tabs.
  ASSERT_TRUE(await(tabs->closeTab(probe("/b.pdf"))));
  pump();
  EXPECT_EQ(counts["/b.pdf"].disposed, 1);
  EXPECT_EQ(counts["/a.pdf"].disposed, 0);
  EXPECT_EQ(counts["/c.pdf"].disposed, 0);
  EXPECT_EQ(probe("/c.pdf")->contentsPage, 2);  // no page number moves
}

// The bytes the process holds on its heap now.
std::size_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  // Freed blocks that the sanitizer still holds back are not part of this count.
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST_F(ShellViewsTest, AClosedDocumentTabReturnsItsWorkspaceEditorAndDocument) {
  savedTabs = ui::Json::parse(R"([{"type":"workspace","url":"/keep.pdf","selected":true}])");
  start();
  showContents();
  // From here on opened files are real workspaces; the restored tab stays a probe and keeps the
  // window from running out of tabs.
  realDocuments = true;
  const std::string path = (directory / "cycle.pdf").string();
  std::size_t afterTenth = 0;
  for (int round = 1; round <= 50; ++round) {
    tabs->openWorkspaces({path});
    pump();
    auto workspace = std::dynamic_pointer_cast<Workspace>(tabs->selectedOrNull());
    ASSERT_TRUE(workspace) << round;
    // The page sizes of a three-page document; the editor is expected to report success once they
    // arrive.
    engine->emit(testing::FakeEngine::dimensions(testing::FakeEngine::pages(3)));
    pump();
    ASSERT_TRUE(workspace->editor().success()) << round;
    ASSERT_TRUE(tester.any(ui::find::byType<DocumentScrollView>())) << round;
    // The test gives up its own share before the close, so that expired() tells whether anything
    // else still holds the workspace. lock() lends a share just for the call.
    const std::weak_ptr<Workspace> closed = workspace;
    workspace.reset();
    ASSERT_TRUE(await(tabs->closeTab(closed.lock()))) << round;
    // A second on the clock lets delayed work finish; an owner that remains after it counts as a
    // leak.
    pump(1s);
    ASSERT_TRUE(closed.expired()) << "round " << round << ": the closed tab's workspace is still held by "
                                  << closed.use_count() << " owners";
    ASSERT_FALSE(tester.any(ui::find::byType<DocumentScrollView>())) << round;
    // What the test itself records would grow too.
    printed.clear();
    host->received.clear();
    for (auto& connection : engine->connections) connection.received.clear();
    // Taken after ten rounds, so that what is set up once and kept, such as caches, is already in
    // the baseline.
    if (round == 10) afterTenth = liveHeapBytes();
  }
  const std::size_t afterFiftieth = liveHeapBytes();
  // 4 MiB over the 40 rounds in between allows about 105,000 bytes a round. A steady leak above
  // that fails, while a smaller one passes unseen.
  EXPECT_LT(afterFiftieth, afterTenth + 4 * 1024 * 1024) << "after the 10th close: " << afterTenth
                                                         << " bytes, after the 50th: " << afterFiftieth;
}

TEST_F(ShellViewsTest, AViewBoundToATabHearsOfItsSelectionOnce) {
  savedTabs = ui::Json::parse(R"([{"type":"workspace","url":"/a.pdf","selected":true},{"type":"workspace","url":"/b.pdf"}])");
  start();
  std::vector<std::string> calls;
  // The view is bound to b while a is selected; mounting it calls neither hook, as the list
  // compared below shows.
  tester.pumpWidget(ui::make<BoundProbe>(probe("/b.pdf"), calls));
  tabs->setSelected(probe("/b.pdf"));
  pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"selected"}));
  probe("/b.pdf")->notifyListeners();  // a change that leaves the selection as it is
  EXPECT_EQ(calls, (std::vector<std::string>{"selected"}));
  tabs->setSelected(probe("/a.pdf"));
  pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"selected", "unselected"}));
}

TEST_F(ShellViewsTest, TheModeListSwitchesTheHomeTabsPageAndTitle) {
  start();
  showContents();
  std::shared_ptr<HomeTab> tab = home();
  ASSERT_TRUE(tab);
  EXPECT_TRUE(tester.any(ui::find::byKey(ui::ValueKey(std::string("HomeOpen")))));
  int changes = 0;
  auto subscription = tab->listen([&] { ++changes; });
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("HomeMode/default"))));  // the active entry
  pump();
  // Tapping the entry that is already active must not notify the tab's listeners.
  EXPECT_EQ(changes, 0);
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("HomeMode/compress"))));
  pump();
  EXPECT_EQ(tab->activeMode().id, "compress");
  EXPECT_EQ(tab->title(), "Compress");
  EXPECT_TRUE(tester.any(ui::find::text("Compress")));
  // The tool intent reaches the selected home tab too.
  tabs->openHomeWithIntent(ToolSplitIntent());
  pump();
  EXPECT_EQ(tab->activeMode().id, "split");
  // The intent changed the mode of the existing home tab instead of opening a second one.
  EXPECT_EQ(tabs->tabs().size(), 1u);
}

TEST_F(ShellViewsTest, WithoutRecentFilesTheHomeViewShowsOnlyItsTwoButtons) {
  start();
  showContents();
  EXPECT_TRUE(tester.any(ui::find::text("Open")));
  EXPECT_TRUE(tester.any(ui::find::text("New")));
  EXPECT_FALSE(tester.any(ui::find::byKey(ui::ValueKey(std::string("Recents")))));
  // With no recent files there are no cards, and so no pictures to ask for.
  EXPECT_TRUE(thumbRequests.empty());
  // Open asks for PDF files to open.
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("HomeOpen"))));
  pump();
  auto panels = host->requestsNamed("/OpenPanel.Open");
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0]["allowedFileTypes"], ui::Json::array({"pdf"}));
}

TEST_F(ShellViewsTest, RecentCardsShowThumbnailsAndOpenTheirFileAsASelectedDocumentTab) {
  // Of the two recent files only this one is written to disk, which decides below whether a
  // picture is drawn for it.
  const std::string existing = (directory / "report.pdf").string();
  { std::ofstream(existing) << "%PDF-1.4"; }
  const std::string missing = (directory / "gone.pdf").string();
  recentItems = ui::Json::array({ui::Json::object({{"url", existing}, {"visitedAt", 2}}),
                                 ui::Json::object({{"url", missing}, {"visitedAt", 1}})});
  start();
  showContents();
  // Both files are asked for: whether a file exists is left to the host.
  ASSERT_EQ(thumbRequests.size(), 2u);
  EXPECT_EQ(thumbRequests[0]["pageIndex"].asInt(), 0);
  EXPECT_EQ(thumbRequests[0]["password"].asString(), "");
  EXPECT_FALSE(thumbRequests[0]["isDark"].asBool());
  answerThumbnails();
  EXPECT_TRUE(tester.any(ui::find::text("report")));
  EXPECT_TRUE(tester.any(ui::find::text("gone")));  // its card without a picture
  EXPECT_EQ(tester.findAll(ui::find::byType<ui::ImageViewWidget>()).size(), 1u);
  // A file the host drew nothing for is no fault to report nor to ask for again.
  pump(ThumbService::kRetryDelay);
  // answerThumbnails() emptied the list, so anything in it now would be a repeated request.
  EXPECT_TRUE(thumbRequests.empty());
  EXPECT_TRUE(crashes->events.empty());

  tester.tap(ui::find::byKey(ui::ValueKey("RecentCard/" + existing)));
  pump();
  EXPECT_EQ(tabs->tabs().size(), 1u);  // the card waits before it opens
  // Long enough for the card's wait to pass, where the pump before it moved no time.
  pump(200ms);
  // Still one tab, because the document took the home tab's place; the check on its type below
  // tells the two apart.
  ASSERT_EQ(tabs->tabs().size(), 1u);
  auto opened = std::dynamic_pointer_cast<DocumentTab>(tabs->selectedOrNull());
  ASSERT_TRUE(opened);  // in place of the home tab
  EXPECT_EQ(opened->url(), existing);
}

TEST_F(ShellViewsTest, RecentCardsLoadAFewAtATimeAndCardsTheHostNeverAnswersEndAsThePlaceholder) {
  // Two files more than can load at once, so exactly two have to wait for a slot.
  constexpr int kFiles = ThumbService::kMaxLoads + 2;
  ui::Json items = ui::Json::array();
  const std::string first = (directory / "r0.pdf").string();
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = (directory / ("r" + std::to_string(i) + ".pdf")).string();
    { std::ofstream(path) << "%PDF-1.4"; }
    // The times fall as i grows: r0 has the largest and is the most recent, so its request is
    // expected first.
    items.push_back(ui::Json::object({{"url", path}, {"visitedAt", kFiles - i}}));
  }
  recentItems = items;
  start();
  showContents();
  ASSERT_EQ(thumbRequests.size(), static_cast<std::size_t>(ThumbService::kMaxLoads));
  EXPECT_EQ(thumbRequests[0]["url"].asString(), first);
  // The host never answers: the slots stay taken until the time-out, then the others go out.
  pump(ThumbService::kLoadTimeout - 1s);
  pump(ThumbService::kStepDelay);
  // Still a little short of the time-out, so no slot has come free and the two waiting files are
  // not yet asked for.
  EXPECT_EQ(thumbRequests.size(), static_cast<std::size_t>(ThumbService::kMaxLoads));
  pump(1s);
  pump(ThumbService::kStepDelay);
  // The list has not been cleared since the start, so it holds the first batch plus the two that
  // followed the time-out.
  ASSERT_EQ(thumbRequests.size(), static_cast<std::size_t>(kFiles));
  // Only the late two are loading; the timed-out ones have left the list and are not queued again.
  EXPECT_EQ(thumbService().loadingList().size(), 2u);
  EXPECT_TRUE(thumbService().pendingList().empty());

  // Late answers change nothing for the timed-out cards; the last two show their pictures.
  answerThumbnails();
  // Pictures were drawn and answers sent for the whole list, yet just the two loads still open
  // accept theirs.
  EXPECT_EQ(tester.findAll(ui::find::byType<ui::ImageViewWidget>()).size(), 2u);
  for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(tester.any(ui::find::text("r" + std::to_string(i))));
  EXPECT_TRUE(thumbService().loadingList().empty());
}

TEST_F(ShellViewsTest, ClearingTheRecentFilesHidesThePanelAndTellsTheHost) {
  // No such file is expected on disk, so its card stays without a picture; the panel must show
  // nonetheless.
  recentItems = ui::Json::array({ui::Json::object({{"url", "/r.pdf"}, {"visitedAt", 1}})});
  start();
  showContents();
  answerThumbnails();
  ASSERT_TRUE(tester.any(ui::find::byKey(ui::ValueKey(std::string("Recents")))));
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("ClearRecents"))));
  pump();
  EXPECT_FALSE(tester.any(ui::find::byKey(ui::ValueKey(std::string("Recents")))));
  EXPECT_EQ(host->requestsNamed("/History.Clear").size(), 1u);
}

TEST_F(ShellViewsTest, TheTabMenuActsOnTheClickedTab) {
  savedTabs = ui::Json::parse(R"([{"type":"home","selected":true},{"type":"workspace","url":"/a.pdf"},{"type":"workspace","url":"/b.pdf"}])");
  start();
  // A home tab has nothing to show in a folder.
  NativeMenuData homeMenu = TabView::contextMenu(home(), nullptr);
  // The first entry is the one that shows the file in its folder, as the labels checked below
  // confirm.
  EXPECT_FALSE(homeMenu.items[0].enabled);

  tester.pumpWidget(WindowScope(win(), ui::make<TabView>(probe("/a.pdf"), 0ms, tabs)));
  std::vector<std::string> labels;
  host->on("/PopupMenu", [&](const ui::Json& request) {
    // Separators carry no label and are listed as "-", so the comparison covers the grouping too.
    for (const ui::Json& item : request["menu"]["items"].asArray()) labels.push_back(item["label"].stringOr("-"));
    // `chosen` is read when the menu opens, so one handler serves each later choice.
    return ui::Json::object({{"intent", chosen}});
  });
  const auto choose = [&](const std::string& intent) {
    chosen = intent;
    // Emptied so that each opening of the menu is compared on its own.
    labels.clear();
    tester.tapAt(tester.getCenter(ui::find::byType<TabView>()), ui::kSecondaryButton);
    pump();
  };
  choose("DocumentShowInFinderIntent");
  EXPECT_EQ(labels, (std::vector<std::string>{"Show in Folder", "-", "Close", "Close Other Tabs",
                                              "Close Tabs to the Right", "-", "New Tab"}));
  auto revealed = host->requestsNamed("/FileViewer.Open");
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0]["url"].asString(), "/a.pdf");
  EXPECT_EQ(tabs->selectedOrNull(), home());  // a secondary click does not select

  choose("TabCloseOtherTabsIntent");
  // Of home, a and b only a is left: the command kept the clicked tab, although home was the
  // selected one.
  EXPECT_EQ(tabs->tabs().size(), 1u);
  EXPECT_EQ(tabs->tabs()[0], probe("/a.pdf"));
}

TEST_F(ShellViewsTest, HoveringATabShowsItsCloseButtonWhichClosesThatTab) {
  savedTabs = ui::Json::parse(R"([{"type":"workspace","url":"/a.pdf","selected":true},{"type":"workspace","url":"/b.pdf"}])");
  start();
  tester.pumpWidget(WindowScope(win(), ui::make<TabView>(probe("/b.pdf"), 0ms, tabs)));
  // The button is absent from the tree until the pointer is over the tab, not merely hidden.
  EXPECT_FALSE(tester.any(ui::find::byKey(ui::ValueKey(std::string("CloseTab")))));
  tester.hover(tester.getCenter(ui::find::byType<TabView>()));
  pump();
  ASSERT_TRUE(tester.any(ui::find::byKey(ui::ValueKey(std::string("CloseTab")))));
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("CloseTab"))));
  pump();
  ASSERT_EQ(tabs->tabs().size(), 1u);
  // a was selected and b was hovered, so the button acted on its own tab and not on the selection.
  EXPECT_EQ(std::dynamic_pointer_cast<DocumentTab>(tabs->tabs()[0])->url(), "/a.pdf");
}

}  // namespace
}  // namespace vellora
