// The shell in the running module: host intent names, dispatch with its text fallback, keys at the
// root, menu validation and the menu bar's description.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/actions/intent_dispatch.h"
#include "app/main/startup.h"
#include "app/tests/support/fake_workspace.h"
#include "app/tests/support/module_test.h"
#include "app/window/application_window.h"
#include "toolkit/services/key_data.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace vellora {
namespace {

// What the module of a test reaches; set before the module starts.
struct ShellFakes {
  // The module reaches this fake through a plain pointer in the tab model, so it stays owned here,
  // and a test can change it before or after the model sees it.
  testing::FakeWorkspace workspace;
  // Not owned: the module holds the model. Null until the module has called `createTabModel`, so a
  // test may use it after `start()` and not before.
  testing::FakeShellTabModel* tabs = nullptr;
  bool documentTab = false;
  bool fieldFocused = false;  // a focused view that copies text, as a text field does
  std::vector<std::string> copied;
};
// `startShellModule` is passed to `ModuleTest` as a plain function and cannot capture the fixture,
// so it finds the fakes through this pointer. The fixture's constructor sets it and its destructor
// clears it.
ShellFakes* fakes = nullptr;

void startShellModule() {
  StartupOptions options;
  // The raw pointer is taken before the model is returned, because ownership passes to the module
  // with the return value. The workspace stays null unless `documentTab` was set, which gives the
  // home tab's state with no document.
  options.collaborators.createTabModel = [](TabModelCallbacks callbacks, const ui::Json& states) {
    auto model = std::make_unique<testing::FakeShellTabModel>(std::move(callbacks), states);
    fakes->tabs = model.get();
    model->workspace = fakes->documentTab ? &fakes->workspace : nullptr;
    return model;
  };
  // `fieldFocused` is read when the module asks for the contents, so a test sets it before
  // `start()`.
  options.parts.tabContents = [](TabModel*) -> ui::WidgetRef {
    if (!fakes->fieldFocused) return ui::Text("Home");
    // One intent type stands for both cutting and copying. Its `cut` flag decides which word is
    // recorded, so a test can tell that the flag survived the dispatch.
    ui::ActionMap actions{ui::actionFor<ui::CopySelectionTextIntent>(
        std::make_shared<ui::CallbackAction<ui::CopySelectionTextIntent>>([](const ui::CopySelectionTextIntent& i) {
          fakes->copied.push_back(i.cut ? "cut" : "copy");
          return std::any();
        }))};
    // The action sits above an autofocused node, so the field has the focus without a tap and its
    // action is found among the ancestors of the focus.
    return ui::Actions({.actions = std::move(actions),
                        .child = ui::Focus({.autofocus = true, .debugLabel = "field", .child = ui::Text("Field")})});
  };
  vellora::main(std::move(options));
}

class ShellTest : public testing::ModuleTest {
protected:
  // The base class is built before `shellFakes`, so `fakes` is still null while its constructor
  // runs. The pointer is set in the body, in time for the `start()` that each test calls.
  ShellTest() : ModuleTest(startShellModule) { fakes = &shellFakes; }
  ~ShellTest() override { fakes = nullptr; }

  void event(ui::Json message) {
    // Settling after the send lets the module finish its work, so a test can read the fakes and
    // the log straight after the call.
    host->sendEvent(std::move(message));
    settle();
  }
  void invoke(const std::string& intent) { event(ui::Json::object({{"_name", "/InvokeAction"}, {"intent", intent}})); }
  // Looks for a part of a line, so a test need not spell out the tag, the colours or the context
  // printed around the text.
  bool printedLine(const std::string& text) {
    for (const std::string& line : printed) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Needs `start()` first, since it writes through `tabs`. Calling it again with another `dirty`
  // changes the same workspace, whose recorded calls are kept.
  void useDocumentTab(bool dirty) {
    shellFakes.tabs->workspace = &shellFakes.workspace;
    shellFakes.workspace.dirty = dirty;
  }
  // A press of `key` (an X keysym) with Control held; whether the module used it.
  bool pressWithControl(std::uint64_t keysym, std::uint64_t code) {
    // Empty until the module answers, which keeps "no answer" apart from the answer "not used".
    std::optional<bool> handled;
    // Control goes down before the key and comes up after it, as on a real keyboard. Its release
    // carries no modifier, so the next press starts from a clean state.
    engine->dispatchKey({.type = ui::KeyEventType::down, .logical = 0xffe3, .physical = 37, .modifiers = ui::kControlLeft});
    engine->dispatchKey({.type = ui::KeyEventType::down, .logical = keysym, .physical = code, .modifiers = ui::kControlLeft},
                        [&](bool used) { handled = used; });
    // The answer may come while the loop runs, so `handled` is read after settling.
    settle();
    engine->dispatchKey({.type = ui::KeyEventType::up, .logical = keysym, .physical = code, .modifiers = ui::kControlLeft});
    engine->dispatchKey({.type = ui::KeyEventType::up, .logical = 0xffe3, .physical = 37});
    settle();
    // A press that is never answered fails the test here, and then counts as unused.
    EXPECT_TRUE(handled.has_value());
    return handled.value_or(false);
  }
  // The module answers a validation with a request of its own to the host, not with a reply to the
  // event.
  std::vector<ui::Json> validations() { return host->requestsNamed("/Menu.SetItemEnabled"); }

  ShellFakes shellFakes;
};

// Without a document tab the save resolves to null, is logged as unhandled and leaves the
// workspace untouched. Once a dirty document is there, the same message reaches its `save`.
TEST_F(ShellTest, InvokeActionSavesTheDocumentTabAndWarnsWithoutOne) {
  start();
  invoke("DocumentSaveIntent");
  EXPECT_TRUE(shellFakes.workspace.calls.empty());
  EXPECT_TRUE(printedLine("DocumentSaveIntent --> null"));
  EXPECT_TRUE(printedLine("DocumentSaveIntent is not handled! ( action: WorkspaceBoundAction / false, context: "));

  useDocumentTab(true);
  invoke("DocumentSaveIntent");
  EXPECT_THAT(shellFakes.workspace.calls, ::testing::ElementsAre("save"));

  event(ui::Json::parse(R"({"_name": "/InvokeAction", "intent": "DocumentOpenIntent", "urls": ["/a.pdf", "/b.pdf"]})"));
  EXPECT_THAT(shellFakes.tabs->opened, ::testing::ElementsAre("/a.pdf", "/b.pdf"));
  // These two end at the tab model instead of the workspace. The tool intent is recorded as
  // opening the home tab with the intent's name, although a document tab is present.
  invoke("ToolSplitIntent");
  invoke("TabNextIntent");
  EXPECT_THAT(shellFakes.tabs->commands, ::testing::ElementsAre("openHome ToolSplitIntent", "nextTab"));
}

// With no document to copy from, `CopyIntent` and `CutIntent` are turned into the text intent that
// the focused field handles. The log names the replacement and holds no warning, because the
// fallback succeeded.
TEST_F(ShellTest, CopyFallsBackToTheFocusedFieldsTextCopy) {
  shellFakes.fieldFocused = true;
  start();
  invoke("CopyIntent");
  invoke("CutIntent");
  EXPECT_THAT(shellFakes.copied, ::testing::ElementsAre("copy", "cut"));
  EXPECT_TRUE(printedLine("CopyIntent --> CopySelectionTextIntent"));
  EXPECT_FALSE(printedLine("is not handled!"));
}

// No field has the focus, so the text fallback is tried and finds no taker either. The log then
// shows both the replacement and the final warning.
TEST_F(ShellTest, CopyWithoutAViewThatCopiesLogsBothWarnings) {
  start();
  invoke("PasteIntent");
  EXPECT_TRUE(printedLine("PasteIntent --> PasteTextIntent"));
  EXPECT_TRUE(printedLine("PasteIntent is not handled! ( action: SimpleCallbackAction / false"));
}

TEST_F(ShellTest, ValidationAnswersFromTheActionsState) {
  start();
  // The event claims `enabled` true each time, so a false answer must come from the action's own
  // state and not from an echo. The id ties an answer to its question.
  const auto validate = [&](const std::string& intent, int id) {
    event(ui::Json::object({{"_name", "/Menu.OnValidateItem"}, {"intent", intent}, {"menuItemId", id}, {"enabled", true}}));
  };
  validate("DocumentSaveIntent", 1);
  // A document alone is not enough: saving stays disabled until the workspace is dirty, which the
  // third question shows.
  useDocumentTab(false);
  validate("DocumentSaveIntent", 2);
  shellFakes.workspace.dirty = true;
  validate("DocumentSaveIntent", 3);
  validate("DocumentChooseFilesIntent", 4);
  validate("CopyIntent", 5);
  // Names that lead to no known action get no answer at all, so seven questions give five answers,
  // with ids 1 to 5.
  validate("NoSuchIntent", 6);
  validate("Bogus", 7);
  const auto answers = validations();
  ASSERT_EQ(answers.size(), 5u);
  const std::tuple<int, bool, const char*> expected[] = {{1, false, "DocumentSaveIntent"},
                                                          {2, false, "DocumentSaveIntent"},
                                                          {3, true, "DocumentSaveIntent"},
                                                          {4, true, "DocumentChooseFilesIntent ( Menubar )"},
                                                          {5, false, "CopyIntent"}};
  // The size was asserted to be 5 above, so the index stays within `expected`. Answers are
  // compared in the order of the questions.
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i]["menuItemId"], ui::Json(std::get<0>(expected[i])));
    EXPECT_EQ(answers[i]["enabled"], ui::Json(std::get<1>(expected[i])));
    EXPECT_EQ(answers[i]["intent"], ui::Json(std::get<2>(expected[i])));
  }
  EXPECT_TRUE(printedLine("Failed to resolve intent: \"Bogus\""));
}

TEST_F(ShellTest, KeysRunEnabledActionsAndLeaveTheRestToTheHost) {
  start();
  useDocumentTab(false);
  EXPECT_FALSE(pressWithControl('s', 39));  // nothing to save: the host may use the key
  shellFakes.workspace.dirty = true;
  EXPECT_TRUE(pressWithControl('s', 39));
  // One "save" after two presses of Control+S: the first, on an unchanged document, ran nothing.
  EXPECT_THAT(shellFakes.workspace.calls, ::testing::ElementsAre("save"));
  EXPECT_TRUE(pressWithControl('=', 21));
  EXPECT_FALSE(pressWithControl('c', 54));  // copying is the host's (its Edit menu) without a field
  EXPECT_TRUE(pressWithControl('t', 28));
  EXPECT_THAT(shellFakes.tabs->commands, ::testing::ElementsAre("openHome"));
  // Zooming went to the workspace and the new tab to the tab model. The refused copy left no trace
  // in either list.
  EXPECT_THAT(shellFakes.workspace.calls, ::testing::ElementsAre("save", "zoomIn"));
}

TEST_F(ShellTest, TheHostLearnsTheMenuBarInTheWindowsLanguage) {
  start();
  const auto sent = host->requestsNamed("/Menu.SetApplicationMenus");
  // The start sends the whole menu bar in one request, not one per menu.
  ASSERT_EQ(sent.size(), 1u);
  const ui::Json& menus = sent[0]["menus"];
  ASSERT_TRUE(menus.isArray());
  std::vector<std::string> titles;
  // A missing label becomes an empty title, which then fails the comparison below instead of
  // throwing here.
  for (const ui::Json& menu : menus.asArray()) titles.push_back(menu["label"].stringOr(""));
  EXPECT_THAT(titles, ::testing::ElementsAre("File", "Edit", "View", "Annotate", "Edit PDF", "Tools", "Go", "Help"));
  // Found by its position in the File menu, counted from 0, so adding or removing an entry above
  // Save moves this index.
  const ui::Json& save = menus[0]["items"][12];
  EXPECT_EQ(save["label"], ui::Json("Save"));
  EXPECT_EQ(save["intent"], ui::Json("DocumentSaveIntent"));
  EXPECT_EQ(save["keyModifiers"], ui::Json(1));
  EXPECT_EQ(save["keyEquivalent"], ui::Json("s"));
}

}  // namespace
}  // namespace vellora
