// The editor's save prompts shown as the application's alerts over a window, against the scripted
// engine: the alert's buttons, and the chosen one's answer back in the editor.
#include <gtest/gtest.h>

#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/pdf/editor.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using testing::FakeEngine;

// Runs the editor's save against scripted engine answers and taps the alert it raises, then checks
// the save's future, the dirty flag and the count of Save As dispatches. The constructor builds a
// one-route navigator and points the editor's hooks at it, so a prompt becomes a named dialog
// route over that page. Each test scripts its answers before openDirty() loads the document and
// marks it changed; settle() then brings the alert up or takes it down.
class SaveAlertTest : public testing::EngineViewTest {
protected:
  SaveAlertTest() : EngineViewTest("save-alert-test") {
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [this](ui::BuildContext& context) {
                      // Kept for showAlertDialog, which dereferences it: the route has to be built
                      // before a prompt is raised.
                      page = &context;
                      return ui::SizedBox({.width = ui::kInfinity, .height = ui::kInfinity});
                    }}},
        .key = navKey}));
    tester.pump();
    hooks.canShowDialogs = [] { return true; };
    hooks.showAlertDialog = [this](AlertDialogRequest request) { return showAlertRequest(*page, std::move(request)); };
    hooks.dispatchSaveAs = [this] { ++saveAs; };
  }
  ~SaveAlertTest() override {
    unmount();
    editor.reset();
  }
  void openDirty() {
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/report.pdf")),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr), hooks);
    ui::unawaited(editor->load({}));
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::threePages()));
    // The change is announced by the engine rather than made by an edit. A failed ASSERT below
    // leaves only this helper, and the test goes on.
    engine->emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": true})"));
    pump();
    ASSERT_TRUE(editor->document().dirty());
  }
  std::string topRouteName() { return navKey.currentState<ui::NavigatorState>()->history().back()->settings().name; }
  void settle() {
    pump();
    tester.pumpAndSettle();
    pump();
  }

  ui::BuildContext* page = nullptr;
  ui::GlobalKey navKey;
  EditorCollaborators hooks;
  std::unique_ptr<Editor> editor;
  int saveAs = 0;
};

TEST_F(SaveAlertTest, AFailedSaveShowsTheAlertAndEndsWhenItIsAnswered) {
  engine->answer("/Document.Save", ui::Json::object({{"_success", false}, {"_error", "disk full"}}));
  openDirty();
  ui::Future<bool> saved = editor->save();
  settle();
  ASSERT_TRUE(tester.any(ui::find::byType<AlertDialog>()));
  EXPECT_EQ(topRouteName(), "dialog/save_failed_prompt");
  EXPECT_TRUE(tester.any(ui::find::text("The document \"report.pdf\" could not be saved.")));
  EXPECT_EQ(tester.findAll(ui::find::byType<MyButton>()).size(), 1u);
  EXPECT_FALSE(saved.isCompleted()) << "the save waits for the alert";
  tester.tap(ui::find::text("OK"));
  settle();
  EXPECT_FALSE(tester.any(ui::find::byType<AlertDialog>()));
  ASSERT_TRUE(saved.isCompleted());
  // Answering the alert completes the save but does not turn the failure into success.
  EXPECT_FALSE(saved.get());
  EXPECT_TRUE(editor->document().dirty()) << "the changes stay";
}

TEST_F(SaveAlertTest, TheLockedFilesAnswerDecidesOnSaveAs) {
  host->on("/File.IsWritableFile", [](const ui::Json&) { return ui::Json::object({{"writable", false}}); });
  openDirty();
  ASSERT_TRUE(editor->document().locked());
  struct Case {
    std::string button;
    int saveAs;
  };
  // Both rounds save the same document: after the first one it is still dirty and locked, so the
  // second save prompts again.
  for (const Case& c : {Case{"save_locked_prompt_cancel", 0}, Case{"save_locked_prompt_save_as", 1}}) {
    SCOPED_TRACE(c.button);
    saveAs = 0;
    ui::Future<bool> saved = editor->save();
    settle();
    EXPECT_EQ(topRouteName(), "dialog/save_locked_prompt");
    EXPECT_EQ(tester.findAll(ui::find::byType<MyButton>()).size(), 2u);
    tester.tap(ui::find::byKey(ui::ValueKey(c.button)));
    settle();
    ASSERT_TRUE(saved.isCompleted());
    // Save As yields false too, since this save wrote nothing; the counter alone tells the two
    // buttons apart.
    EXPECT_FALSE(saved.get());
    EXPECT_EQ(saveAs, c.saveAs);
    EXPECT_TRUE(engine->requests("/Document.Save").empty());
  }
}

}  // namespace
}  // namespace vellora
