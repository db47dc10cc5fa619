// The window's tab list: restore, opening, selection, closing with prompts, saving and disposal.
#include "app/tabs/tab_model.h"

#include <gtest/gtest.h>

#include "app/menu/intents.h"
#include "app/home/home_tab.h"
#include "app/prefs/prefs.h"
#include "app/tests/support/app_test.h"
#include "app/tests/support/fake_document_tab.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

using testing::FakeDocumentTab;

// Fixture for a TabModel built over fake documents. A test drives the model, lets queued work run
// with app.pump() or app.await(), and then compares the whole strip with one string from
// describe(), so order, home modes and selection are checked together.
class TabModelTest : public testing::AppTest {
protected:
  TabModelTest() { prefs().init("ann", ui::Json::object()); }
  // The callbacks capture this, so the model must not outlive the fixture. The window state is
  // handed over as a function and not as a value, which lets a test assign windowState after the
  // model is built and have the model see the change.
  std::unique_ptr<TabModel> make(const ui::Json& saved) {
    TabModel::Options options{
        .callbacks = {.didFinishClosingAllTabs = [this] { ++closedAll; },
                      .didFinishDisposingAllTabs = [this] { ++disposedAll; }},
        .documents = documents.factory(),
        .windowState = [this] { return windowState; },
    };
    return std::make_unique<TabModel>(std::move(options), saved);
  }
  // The empty saved list first becomes one selected home tab. Two or more urls then go to its
  // right with the last selected, so open({"/a.pdf", "/b.pdf"}) gives "home:default /a.pdf
  // /b.pdf*". A single url would replace the home tab instead.
  void open(const std::vector<std::string>& urls) {
    model = make(ui::Json::array());
    model->openWorkspaces(urls);
    app.pump();
  }
  // Returns the first document tab with this url, or null when the list has none. A test that
  // looks at a tab after it was closed must take its own pointer beforehand, because the lookup no
  // longer finds it.
  std::shared_ptr<FakeDocumentTab> doc(const std::string& url) {
    for (const auto& tab : model->tabs()) {
      if (auto document = std::dynamic_pointer_cast<FakeDocumentTab>(tab); document && document->url() == url) return document;
    }
    return nullptr;
  }
  // The tabs in strip order: a document by its location, a home tab as "home:" and its mode; the
  // selected one ends in "*".
  std::string describe() const {
    std::string out;
    for (const auto& tab : model->tabs()) {
      if (!out.empty()) out += " ";
      auto* home = dynamic_cast<HomeTab*>(tab.get());
      // The cast is unchecked: it relies on a tab that is not a home tab being a DocumentTab.
      // Another kind of tab would need its own branch here.
      out += home ? "home:" + home->activeMode().id : static_cast<DocumentTab&>(*tab).url();
      if (tab->selected()) out += "*";
    }
    return out;
  }
  // Gives the result of closeTab: true once the tab has closed, false when the prompt is cancelled
  // or the save fails. The url must be in the list, or closeTab is handed a null tab.
  bool close(const std::string& url) { return app.await(model->closeTab(doc(url))); }

  testing::FakeDocumentTabs documents;
  // With inited the model opens tabs as usual. With closing it refuses new ones, and
  // shouldCloseAllTabs() goes ahead.
  InternalState windowState = InternalState::inited;
  // Counted before disposedAll: closing is reported by the time the close is awaited, disposal
  // after a further pump.
  int closedAll = 0;
  int disposedAll = 0;
  // Declared last so that it is destroyed first, while the state and counters its callbacks use
  // still exist.
  std::unique_ptr<TabModel> model;
};

TEST_F(TabModelTest, RestoresTheSavedListOrFallsBackToOneHomeTab) {
  struct Case {
    const char* name;
    const char* saved;
    const char* expected;
  };
  // Bad entries are dropped one by one, and the home tab fallback applies when nothing is left.
  // Each expected string has exactly one "*". In the home modes case "nope" and 3 both become
  // default, "password" is kept, and the second entry has the star because its selected is a real
  // true.
  const Case cases[] = {
      {"empty list", "[]", "home:default*"},
      {"not a list", "{\"tabs\": 1}", "home:default*"},
      {"nothing usable", "[1, \"home\", {\"type\": \"other\"}, {\"type\": \"workspace\"}]", "home:default*"},
      {"no selection takes the first", R"([{"type":"workspace","url":"/a.pdf"},{"type":"home","mode":"split"}])",
       "/a.pdf* home:split"},
      {"two selected: the later wins",
       R"([{"type":"workspace","url":"/a.pdf","selected":true},{"type":"workspace","url":"/b.pdf","selected":true}])",
       "/a.pdf /b.pdf*"},
      {"selected as a string does not select",
       R"([{"type":"workspace","url":"/a.pdf"},{"type":"workspace","url":"/b.pdf","selected":"true"}])",
       "/a.pdf* /b.pdf"},
      {"bad urls are dropped",
       R"([{"type":"workspace"},{"type":"workspace","url":""},{"type":"workspace","url":7},{"type":"workspace","url":"/c.pdf"}])",
       "/c.pdf*"},
      {"unknown or missing home modes show the first mode",
       R"([{"type":"home","mode":"nope"},{"type":"home","mode":3,"selected":true},{"type":"home","mode":"password"}])",
       "home:default home:default* home:password"},
      {"a type that is not text is skipped", R"([{"type":5,"url":"/a.pdf"},{"type":"home","mode":"compress"}])",
       "home:compress*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = make(ui::Json::parse(c.saved));
    // Read without a pump, since the restored list and its selection are in place as soon as the
    // model is constructed.
    EXPECT_EQ(describe(), c.expected);
  }
}

TEST_F(TabModelTest, ARestoredEntryWithoutAURLIsWarnedAbout) {
  model = make(ui::Json::parse(R"([{"type":"workspace","viewport":{}}])"));
  bool warned = false;
  // The message says that the tab state has no usable url and is skipped, then lists the entry's
  // keys, not their values. A substring search leaves the rest of the printed line free to vary.
  for (const auto& line : app.printed) warned |= line.find("标签页状态里没有可用的 url,跳过: [type, viewport]") != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST_F(TabModelTest, OneDocumentReplacesASelectedHomeTabInPlace) {
  model = make(ui::Json::parse(R"([{"type":"workspace","url":"/a.pdf"},{"type":"home","selected":true},{"type":"workspace","url":"/z.pdf"}])"));
  // Held here so that closed() can still be asked after the tab has left the list.
  TabRef home = model->selectedOrNull();
  // The empty url is dropped before the urls are counted. One document remains, so it takes the
  // home tab's place between /a.pdf and /z.pdf.
  model->openWorkspaces({"", "/b.pdf"});
  app.pump();
  EXPECT_EQ(describe(), "/a.pdf /b.pdf* /z.pdf");
  EXPECT_TRUE(home->closed());
  EXPECT_EQ(doc("/b.pdf")->loads, 1);  // a document tab opens its document when first selected
  // A document tab selected: the next one goes to its right.
  model->openWorkspaces({"/c.pdf"});
  app.pump();
  EXPECT_EQ(describe(), "/a.pdf /b.pdf /c.pdf* /z.pdf");
}

// A reloaded document takes its tab's place and selection; the old tab closes without saving and is
// let go, so that repeated reloads keep nothing of the tabs they replaced.
TEST_F(TabModelTest, AReplacementTakesTheTabsPlaceAndTheOldTabIsReleased) {
  open({"/a.pdf", "/b.pdf", "/c.pdf"});
  model->setSelected(doc("/b.pdf"));
  app.pump();
  // Weak pointers, because strong ones would keep the replaced tabs alive and the expiry check at
  // the end would fail.
  std::vector<std::weak_ptr<FakeDocumentTab>> replaced;
  for (int i = 0; i < 3; ++i) {
    std::shared_ptr<FakeDocumentTab> old = doc("/b.pdf");
    auto next = std::make_shared<FakeDocumentTab>("/b.pdf");
    EXPECT_TRUE(old->replaceWith(next));
    app.pump();
    EXPECT_EQ(doc("/b.pdf"), next);
    // There is no "shouldClose" before it: a replaced tab is closed without asking the user.
    EXPECT_EQ(old->calls, std::vector<std::string>{"willClose discardChanges"});
    EXPECT_TRUE(old->closed());
    EXPECT_EQ(next->loads, 1);
    replaced.push_back(old);
  }
  EXPECT_EQ(describe(), "home:default /a.pdf /b.pdf* /c.pdf");
  documents.made.clear();  // the factory's own record of the first
  for (const auto& old : replaced) EXPECT_TRUE(old.expired());
  // A tab no longer in the list has no place to give.
  std::shared_ptr<FakeDocumentTab> gone = doc("/c.pdf");
  ASSERT_TRUE(close("/c.pdf"));
  app.pump();
  EXPECT_FALSE(gone->replaceWith(std::make_shared<FakeDocumentTab>("/c.pdf")));
  EXPECT_EQ(describe(), "home:default /a.pdf /b.pdf*");
}

TEST_F(TabModelTest, SeveralDocumentsGoAfterTheSelectedTabWithTheLastSelected) {
  model = make(ui::Json::parse(R"([{"type":"home","selected":true},{"type":"workspace","url":"/z.pdf"}])"));
  std::vector<TabModelEvent> events;
  auto subscription = model->events().listen([&](const TabModelEvent& event) { events.push_back(event); });
  // Unlike a single document, several leave the selected home tab where it is and go between it
  // and /z.pdf.
  model->openWorkspaces({"/a.pdf", "/b.pdf", "/c.pdf"});
  app.pump();
  EXPECT_EQ(describe(), "home:default /a.pdf /b.pdf /c.pdf* /z.pdf");
  // The three tabs arrive as one insert event that carries the urls in strip order, not as an
  // event per tab.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "insert");
  EXPECT_EQ(events[0].documentUrls, (std::vector<std::string>{"/a.pdf", "/b.pdf", "/c.pdf"}));
}

TEST_F(TabModelTest, NothingOpensWhileTheWindowCloses) {
  model = make(ui::Json::array());
  // Set after the model is built, so the restore itself is not affected. Had the calls below been
  // let through, the document would have replaced the home tab, openHome() would have added one
  // and the split intent would have switched the mode; the unchanged strip rules out all three.
  windowState = InternalState::closing;
  model->openWorkspaces({"/a.pdf"});
  model->openHome();
  model->openHomeWithIntent(ToolSplitIntent());
  app.pump();
  windowState = InternalState::inited;
  EXPECT_EQ(describe(), "home:default*");
}

TEST_F(TabModelTest, ClosingTheSelectedTabSelectsItsNeighbour) {
  open({"/a.pdf", "/b.pdf", "/c.pdf"});
  ASSERT_EQ(describe(), "home:default /a.pdf /b.pdf /c.pdf*");
  model->setSelected(doc("/b.pdf"));
  // /b.pdf has a neighbour on both sides, and the right one is selected.
  EXPECT_TRUE(close("/b.pdf"));
  EXPECT_EQ(describe(), "home:default /a.pdf /c.pdf*");
  // /c.pdf is now at the right end, so the selection goes to the left.
  EXPECT_TRUE(close("/c.pdf"));
  EXPECT_EQ(describe(), "home:default /a.pdf*");
  EXPECT_EQ(closedAll, 0);
}

TEST_F(TabModelTest, ClosingAnUnselectedTabKeepsTheSelection) {
  open({"/a.pdf", "/b.pdf"});
  EXPECT_TRUE(close("/a.pdf"));
  EXPECT_EQ(describe(), "home:default /b.pdf*");
}

TEST_F(TabModelTest, ClosingTheOnlyTabClosesTheWindowAndTheSavedListStillHasIt) {
  model = make(ui::Json::parse(R"([{"type":"workspace","url":"/a.pdf","viewport":{"zoom":2}}])"));
  EXPECT_TRUE(close("/a.pdf"));
  EXPECT_EQ(closedAll, 1);
  // The closed tab stays in the list so that save() can still write its url, selection and
  // viewport. An emptied list would come back as a plain home tab on the next restore.
  EXPECT_EQ(describe(), "/a.pdf*");
  ui::Json saved = model->save();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.asArray()[0]["url"].asString(), "/a.pdf");
  EXPECT_EQ(saved.asArray()[0]["type"].asString(), "workspace");
  EXPECT_TRUE(saved.asArray()[0]["selected"].asBool());
  EXPECT_EQ(saved.asArray()[0]["viewport"]["zoom"].asInt(), 2);
  app.pump();  // the tab reports its disposal on a later turn
  EXPECT_EQ(disposedAll, 1);
  EXPECT_TRUE(model->disposingTabs().empty());
}

TEST_F(TabModelTest, ClosingTheLastHomeTabDisposesTheModel) {
  model = make(ui::Json::array());
  // Passed to closeTab directly, because doc() finds document tabs only.
  EXPECT_TRUE(app.await(model->closeTab(model->selectedOrNull())));
  EXPECT_EQ(closedAll, 1);
  app.pump();
  EXPECT_EQ(disposedAll, 1);
}

TEST_F(TabModelTest, NextAndPreviousWrapAround) {
  open({"/a.pdf", "/b.pdf"});
  // open() left the last tab selected, so going forward wraps to the first, and going back from
  // there wraps to the last.
  model->selectNextTab();
  EXPECT_EQ(describe(), "home:default* /a.pdf /b.pdf");
  model->selectPrevTab();
  EXPECT_EQ(describe(), "home:default /a.pdf /b.pdf*");
  model->selectPrevTab();
  EXPECT_EQ(describe(), "home:default /a.pdf* /b.pdf");
  model->selectNextTab();
  EXPECT_EQ(describe(), "home:default /a.pdf /b.pdf*");
}

TEST_F(TabModelTest, SelectionTellsTheOldAndTheNewTab) {
  open({"/a.pdf", "/b.pdf"});
  int aChanges = 0, bChanges = 0;
  auto a = doc("/a.pdf")->listen([&] { ++aChanges; });
  auto b = doc("/b.pdf")->listen([&] { ++bChanges; });
  // The listeners were added after open(), so they count this change alone: /b.pdf loses the
  // selection, /a.pdf gains it, and each is told once.
  model->setSelected(doc("/a.pdf"));
  EXPECT_EQ(aChanges, 1);
  EXPECT_EQ(bChanges, 1);
  EXPECT_EQ(doc("/a.pdf")->loads, 1);
  int notified = 0;
  // Added after the selection changed, yet it is still called at the pump, because the model's
  // notice waits for a later turn. The check is a lower bound, so the number of notices is left
  // open.
  auto m = model->listen([&] { ++notified; });
  EXPECT_EQ(notified, 0);  // never inside the controller's callback
  app.pump();
  EXPECT_GE(notified, 1);
}

TEST_F(TabModelTest, TheClosePromptOfADirtyDocument) {
  struct Case {
    const char* name;
    TabCloseDisposition answer;
    bool saveFails;
    bool closes;
    const char* willClose;
  };
  // A null willClose means the tab must not get that far: after Cancel the only call is
  // "shouldClose". A failing save does reach willClose, and the tab must then stay open and in the
  // list.
  const Case cases[] = {
      {"Save", TabCloseDisposition::save, false, true, "willClose save"},
      {"Don't Save", TabCloseDisposition::discardChanges, false, true, "willClose discardChanges"},
      {"Cancel", TabCloseDisposition::cancel, false, false, nullptr},
      {"Save that fails", TabCloseDisposition::save, true, false, "willClose save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a new model for each case, so a tab closed in one case is not missing in the next.
    open({"/a.pdf", "/b.pdf"});
    auto a = doc("/a.pdf");
    a->dirty = true;
    a->answer = c.answer;
    a->saveFails = c.saveFails;
    EXPECT_EQ(close("/a.pdf"), c.closes);
    EXPECT_EQ(a->closed(), c.closes);
    std::vector<std::string> expected{"shouldClose"};
    if (c.willClose) expected.push_back(c.willClose);
    EXPECT_EQ(a->calls, expected);
    EXPECT_EQ(describe(), c.closes ? "home:default /b.pdf*" : "home:default /a.pdf /b.pdf*");
  }
}

TEST_F(TabModelTest, AWindowCloseStopsAtACancelledPrompt) {
  open({"/a.pdf", "/b.pdf", "/c.pdf"});
  windowState = InternalState::closing;
  doc("/a.pdf")->dirty = true;
  doc("/b.pdf")->dirty = true;
  doc("/b.pdf")->answer = TabCloseDisposition::cancel;
  // Goes from left to right: the home tab closes, /a.pdf closes on its default answer, /b.pdf
  // cancels and /c.pdf is never asked. Tabs closed before the cancel do not come back.
  EXPECT_FALSE(app.await(model->shouldCloseAllTabs()));
  // Must be reset after a cancel, as the window stays in use.
  EXPECT_FALSE(model->closingAll());
  windowState = InternalState::inited;
  EXPECT_EQ(describe(), "/b.pdf /c.pdf*");
  EXPECT_TRUE(doc("/c.pdf")->calls.empty());
  EXPECT_EQ(closedAll, 0);
}

TEST_F(TabModelTest, AWindowCloseClosesEveryTabAndKeepsTheLastForTheSavedState) {
  open({"/a.pdf", "/b.pdf"});
  windowState = InternalState::closing;
  EXPECT_TRUE(app.await(model->shouldCloseAllTabs()));
  EXPECT_EQ(closedAll, 1);
  // The home tab and /a.pdf are gone, while the last tab is closed but kept in the list for
  // save().
  EXPECT_EQ(describe(), "/b.pdf*");
  app.pump();
  EXPECT_EQ(disposedAll, 1);
}

TEST_F(TabModelTest, AWindowCloseCalledOffStopsBeforeTheNextTab) {
  open({"/a.pdf", "/b.pdf"});
  windowState = InternalState::inited;  // the host called the close off before the first tab
  // The window state is looked at before the first tab is closed, so even the home tab is still
  // there.
  EXPECT_FALSE(app.await(model->shouldCloseAllTabs()));
  EXPECT_EQ(describe(), "home:default /a.pdf /b.pdf*");
}

TEST_F(TabModelTest, CloseOthersAndCloseToTheRight) {
  open({"/a.pdf", "/b.pdf", "/c.pdf"});
  // std::any remembers the exact type put in, so the pointer is converted to TabRef first; one
  // holding a shared_ptr<FakeDocumentTab> could not be read back as a TabRef.
  model->closeRightTabs(std::any(TabRef(doc("/a.pdf"))));
  app.pump();
  EXPECT_EQ(describe(), "home:default /a.pdf*");
  model->openWorkspaces({"/d.pdf"});
  // The strip is "home:default /a.pdf /d.pdf*" here, so tabs on both sides have to go, including
  // the selected one.
  model->closeOthers(std::any(TabRef(doc("/a.pdf"))));
  app.pump();
  EXPECT_EQ(describe(), "/a.pdf*");
}

TEST_F(TabModelTest, ToolIntentsSwitchASelectedHomeTabOrOpenANewOne) {
  model = make(ui::Json::array());
  model->openHomeWithIntent(ToolSplitIntent());
  EXPECT_EQ(describe(), "home:split*");
  model->openHomeWithIntent(AboutIntent());  // no mode of its own: nothing changes
  EXPECT_EQ(describe(), "home:split*");
  model->openWorkspaces({"/a.pdf"});
  app.pump();
  EXPECT_EQ(describe(), "/a.pdf*");
  // A document is selected now, so its tab is left alone and a new home tab opens to its right.
  model->openHomeWithIntent(ToolBatchCompressIntent());
  EXPECT_EQ(describe(), "/a.pdf home:compress*");
  model->setSelected(doc("/a.pdf"));
  // The same intent did nothing while a home tab was selected. From a document it opens a home tab
  // in the default mode, and the compress tab further right is not reused.
  model->openHomeWithIntent(AboutIntent());
  EXPECT_EQ(describe(), "/a.pdf home:default* home:compress");
}

TEST_F(TabModelTest, SavesEveryTabButNewDocumentsWithoutAFile) {
  model = make(ui::Json::parse(R"([{"type":"workspace","url":"/a.pdf","sidebar":{"visible":true},"extra":1},{"type":"home","mode":"split"}])"));
  // Goes to the right of /a.pdf and becomes selected, so the home tab opened next lands after it.
  // The saved list leaves this document out and keeps the order of the others.
  model->openWorkspaceWithNewDocumentInput(ui::Json::array());
  model->openHome();
  app.pump();
  ui::Json saved = model->save();
  // "extra" is carried through although it is not one of the usual keys, and selected is written
  // for unselected tabs too, as false.
  EXPECT_EQ(saved, ui::Json::parse(R"([{"type":"workspace","url":"/a.pdf","sidebar":{"visible":true},"extra":1,"selected":false},)"
                                   R"({"mode":"default","type":"home","selected":true},{"mode":"split","type":"home","selected":false}])"))
      << saved.dump();
}

}  // namespace
}  // namespace vellora
