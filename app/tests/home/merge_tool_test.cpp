// The Combine page over the scripted engine and host: files added through the PDF chooser (with
// the passwords of encrypted ones), reordered by dragging, combined with progress and cancel, and
// the result dialog that saves the combined file, reports a failed save, or leaves it; results
// never saved are removed from the temporary folder.
#include "app/home/merge_tool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/base/temp_path.h"
#include "app/controls/get_password_dialog.h"
#include "app/controls/my_button.h"
#include "app/home/home_tool_frame.h"
#include "app/home/tool_results.h"
#include "app/pdf/processor.h"
#include "app/tests/home/home_tool_test.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_data.h"
#include "app/window/application_window.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/text.h"


namespace vellora {
namespace {

using namespace std::chrono_literals;

const ui::Key kPage = ui::ValueKey(std::string("MergeContents"));

class MergeToolTest : public testing::HomeToolTest {
protected:
  MergeToolTest() : HomeToolTest("merge-tool-test", kPage, [] { return MergeContents(); }) {}

  void startMerge() { startRun(); }
  // The engine's side of a successful run: the combined file at the output, then the end event.
  std::string finishRun() {
    const ui::Json start = lastStart();
    const std::string output = start["output"].stringOr("");
    std::ofstream(output) << "%PDF-1.7 combined";
    emitTask("/Task.OnFinished", ui::Json::object({{"taskId", nextTaskId - 1}}));
    pump(300ms);
    return output;
  }
};

TEST_F(MergeToolTest, AddingKeepsTheFirstOfAPathAndACancelledPromptAddsNothing) {
  passwords = {{"/d/b.pdf", "bee"}};
  pages = {{"/d/a.pdf", 3}, {"/d/b.pdf", 5}};
  EXPECT_TRUE(tester.any(ui::find::byKey(HomeModeState::placeholderKey)));
  EXPECT_FALSE(startEnabled());  // an empty list

  // Two files in one choice, the encrypted one's prompt cancelled: neither comes in.
  add({"/d/a.pdf", "/d/b.pdf"}, {std::nullopt});
  EXPECT_TRUE(urls().empty());
  ASSERT_FALSE(panelRequests.empty());
  EXPECT_EQ(panelRequests.back()["allowsMultipleSelection"], ui::Json(true));
  EXPECT_EQ(panelRequests.back()["allowedFileTypes"], ui::Json::parse(R"(["pdf"])"));

  add({"/d/b.pdf", "/d/a.pdf"}, {"bee"});
  EXPECT_EQ(urls(), (std::vector<std::string>{"/d/b.pdf", "/d/a.pdf"}));
  // The same file again, now under another password: the first entry and its password stay.
  passwords["/d/b.pdf"] = "wasp";
  add({"/d/b.pdf"}, {"wasp"});
  ASSERT_EQ(urls(), (std::vector<std::string>{"/d/b.pdf", "/d/a.pdf"}));
  EXPECT_EQ(page().items()[0]->password, "bee");
  // Page counts come from the engine, asked with each file's own password.
  passwords["/d/b.pdf"] = "bee";
  add({"/d/a.pdf"});
  EXPECT_EQ(page().items()[0]->pageCount, 5);
  EXPECT_EQ(page().items()[1]->pageCount, 3);
  EXPECT_TRUE(tester.any(ui::find::text("5")));
  EXPECT_TRUE(startEnabled());
}

TEST_F(MergeToolTest, DraggingTheThirdRowToTheTopSendsThatOrderWithEachPassword) {
  passwords = {{"/d/b.pdf", "bee"}};
  add({"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}, {"bee"});
  ASSERT_EQ(urls().size(), 3u);

  // Press the third row, drag it above the first one and let go.
  const ui::Rect third = tester.getRect(ui::find::byKey(HomeModeState::rowKey(2)));
  const ui::Rect first = tester.getRect(ui::find::byKey(HomeModeState::rowKey(0)));
  tester.down(third.center());
  for (double y = third.center().dy; y > first.top + 5; y -= 10) {
    tester.moveTo({third.center().dx, y});
    pump(16ms);
  }
  tester.moveTo({third.center().dx, first.top + 5});
  pump(16ms);
  tester.up();
  for (int i = 0; i < 10; ++i) pump(100ms);
  EXPECT_EQ(urls(), (std::vector<std::string>{"/d/c.pdf", "/d/a.pdf", "/d/b.pdf"}));

  startMerge();
  const ui::Json start = lastStart();
  EXPECT_EQ(start["taskType"], ui::Json("Merge"));
  EXPECT_EQ(start["entries"], ui::Json::parse(R"([{"url": "/d/c.pdf", "password": ""},
                                                  {"url": "/d/a.pdf", "password": ""},
                                                  {"url": "/d/b.pdf", "password": "bee"}])"));
  const std::string output = start["output"].stringOr("");
  EXPECT_TRUE(output.starts_with(toolResults().folder().string())) << output;
  // The password reached the engine, and nothing else.
  for (const std::string& line : printed) EXPECT_EQ(line.find("bee"), std::string::npos) << line;
}

TEST_F(MergeToolTest, SwapMovesARowToThePlaceCountedBeforeTheMove) {
  add({"/d/1.pdf", "/d/2.pdf", "/d/3.pdf"});
  page().swap(0, 3);
  EXPECT_EQ(urls(), (std::vector<std::string>{"/d/2.pdf", "/d/3.pdf", "/d/1.pdf"}));
  page().swap(2, 0);
  EXPECT_EQ(urls(), (std::vector<std::string>{"/d/1.pdf", "/d/2.pdf", "/d/3.pdf"}));
  page().swap(1, 1);
  page().swap(5, 0);  // outside the list: nothing moves
  EXPECT_EQ(urls(), (std::vector<std::string>{"/d/1.pdf", "/d/2.pdf", "/d/3.pdf"}));
  pump();
  EXPECT_TRUE(tester.any(ui::find::text("/d/1.pdf")));
}

TEST_F(MergeToolTest, ProgressNeverShowsBelowATenthAndCancelDropsALateFinish) {
  add({"/d/a.pdf", "/d/b.pdf"});
  startMerge();
  EXPECT_TRUE(page().running());
  EXPECT_FALSE(startEnabled());
  const auto bar = [this] {
    return tester.widget<ui::LinearProgressIndicator>(ui::find::byKey(HomeModeState::progressKey)).props.value.value_or(-1);
  };
  EXPECT_DOUBLE_EQ(bar(), 0.1);
  emitTask("/Task.OnProgress", ui::Json::object({{"taskId", 31}, {"progress", 50}}));
  EXPECT_DOUBLE_EQ(bar(), 0.5);
  // Another task's progress is not this run's.
  emitTask("/Task.OnProgress", ui::Json::object({{"taskId", 99}, {"progress", 90}}));
  EXPECT_DOUBLE_EQ(bar(), 0.5);

  const std::string output = lastStart()["output"].stringOr("");
  tester.tap(ui::find::byKey(HomeModeState::cancelKey));
  pump();
  EXPECT_EQ(page().phase(), ModulePhase::none);
  const auto cancels = engine->requests("/Task.Cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]["taskId"], ui::Json(31));
  EXPECT_TRUE(startEnabled());
  EXPECT_EQ(urls().size(), 2u);

  // The engine had written its file before the cancel arrived: it finishes, no dialog opens, and
  // what it wrote goes.
  std::ofstream(output) << "%PDF-1.7 late";
  emitTask("/Task.OnFinished", ui::Json::object({{"taskId", 31}}));
  pump(300ms);
  EXPECT_FALSE(dialogShown());
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(toolResults().keptCount(), 0u);
}

TEST_F(MergeToolTest, ARefusedStartAndAFailedFinishShowAnErrorAndReturnToNone) {
  add({"/d/a.pdf"});
  engine->answer("/Task.Start", ui::Json::object({{"_success", false}, {"_error", "busy"}}));
  startMerge();
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_NE(page().error().find("busy"), std::string::npos) << page().error();
  EXPECT_TRUE(tester.any(ui::find::byKey(HomeModeState::errorKey)));
  EXPECT_FALSE(dialogShown());

  answerStarts();
  startMerge();
  EXPECT_TRUE(page().running());
  EXPECT_TRUE(page().error().empty());
  emitTask("/Task.OnFinished", ui::Json::object({{"taskId", 31}, {"_success", false}, {"_error", "bad input"}}));
  pump(300ms);
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_NE(page().error().find("bad input"), std::string::npos) << page().error();
  EXPECT_FALSE(dialogShown());
  EXPECT_FALSE(tester.any(ui::find::textContaining("Successfully combined")));
}

TEST_F(MergeToolTest, SaveMovesTheResultEmptiesTheListAndRevealsIt) {
  add({file("a.pdf"), file("b.pdf")});
  bool reviewed = false;
  win().collaborators().reviewPrompterTaskSucceeded = [&reviewed](const std::string& kind) { reviewed = kind == "tool"; };
  startMerge();
  const std::string output = finishRun();
  ASSERT_TRUE(dialogShown());
  EXPECT_EQ(page().phase(), ModulePhase::finished);
  EXPECT_TRUE(tester.any(ui::find::text("Successfully combined 2 files!")));
  // This tool cannot replace its inputs: Cancel and a primary Save only.
  EXPECT_TRUE(tester.any(ui::find::byKey(dialogCancel)));
  EXPECT_FALSE(tester.any(ui::find::byKey(dialogSave)));
  EXPECT_EQ(tester.widget<MyButton>(ui::find::byKey(dialogSaveAs)).props.label, std::optional<std::string>("Save"));

  // A cancelled save panel changes nothing.
  tester.tap(ui::find::byKey(dialogSaveAs));
  pump();
  ASSERT_TRUE(dialogShown());
  EXPECT_EQ(panelRequests.back()["allowedFileTypes"], ui::Json::parse(R"(["pdf"])"));

  saveTo = (directory / "combined.pdf").string();
  tester.tap(ui::find::byKey(dialogSaveAs));
  pumpDialog();
  EXPECT_FALSE(dialogShown());
  EXPECT_TRUE(std::filesystem::exists(*saveTo));
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(revealed, (std::vector<std::string>{*saveTo}));
  EXPECT_TRUE(urls().empty());
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_TRUE(reviewed);
}

TEST_F(MergeToolTest, TheResultDialogSavesInPlaceOnlyWhereOriginalsMayGoAndAsksForAFolderForFolders) {
  const std::string file = (directory / "out.pdf").string();
  const std::string folder = (directory / "outputs").string();
  struct Case {
    bool canReplaceOriginals;
    bool savesToFolder;
    ui::Key pressed;
    std::string primaryLabel;
    std::optional<std::string> destination;  // what saveImpl gets
    std::string panel;                       // the panel asked for, if any
  } cases[] = {
      {true, false, dialogSave, "Save As...", std::nullopt, ""},
      {true, false, dialogSaveAs, "Save As...", file, "/SavePanel.Open"},
      {false, true, dialogSaveAs, "Save", folder, "/OpenPanel.Open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel + (c.canReplaceOriginals ? " replacing" : "") + (c.savesToFolder ? " folder" : ""));
    panelRequests.clear();
    revealed.clear();
    saveTo = file;
    panels = {{folder}};
    std::vector<std::optional<std::string>> saved;
    ui::Future<bool> answer = HomeModeState::showFinishedDialog(
        page().context(), {.canReplaceOriginals = c.canReplaceOriginals, .savesToFolder = c.savesToFolder, .message = "Done"},
        [&saved](std::optional<std::string> destination) -> ui::Future<void> {
          saved.push_back(std::move(destination));
          co_return;
        });
    pump();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(tester.any(ui::find::byKey(dialogSave)), c.canReplaceOriginals);
    EXPECT_EQ(tester.widget<MyButton>(ui::find::byKey(dialogSaveAs)).props.label, std::optional(c.primaryLabel));
    tester.tap(ui::find::byKey(c.pressed));
    pumpDialog();
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_TRUE(answer.get());
    EXPECT_EQ(saved, (std::vector<std::optional<std::string>>{c.destination}));
    if (c.panel.empty()) {
      EXPECT_TRUE(panelRequests.empty());
      EXPECT_TRUE(revealed.empty());
    } else {
      ASSERT_EQ(panelRequests.size(), 1u);
      EXPECT_EQ(panelRequests[0]["_name"], ui::Json(c.panel));
      if (c.savesToFolder) {
        EXPECT_EQ(panelRequests[0]["canChooseDirectories"], ui::Json(true));
        EXPECT_EQ(panelRequests[0]["canChooseFiles"], ui::Json(false));
      } else {
        EXPECT_EQ(panelRequests[0]["allowedFileTypes"], ui::Json::parse(R"(["pdf"])"));
      }
      EXPECT_EQ(revealed, (std::vector<std::string>{*c.destination}));
    }
  }
}

TEST_F(MergeToolTest, AFailingSaveShowsWhyAndOffersTheButtonsAgain) {
  add({file("a.pdf")});
  startMerge();
  const std::string output = finishRun();
  ASSERT_TRUE(dialogShown());
  // A folder that does not exist cannot take the file.
  saveTo = (directory / "missing" / "combined.pdf").string();
  tester.tap(ui::find::byKey(dialogSaveAs));
  pumpDialog();
  ASSERT_TRUE(dialogShown()) << "the dialog stays on Saving... or went away";
  EXPECT_TRUE(tester.any(ui::find::byKey(dialogError)));
  EXPECT_FALSE(tester.any(ui::find::byType<ui::CircularProgressIndicator>()));
  EXPECT_TRUE(revealed.empty());
  EXPECT_TRUE(std::filesystem::exists(output));  // nothing lost

  // A result that went missing fails too, with its reason.
  std::filesystem::remove(output);
  saveTo = (directory / "combined.pdf").string();
  const std::size_t asked = panelRequests.size();
  tester.tap(ui::find::byKey(dialogSaveAs));
  pumpDialog();
  EXPECT_EQ(panelRequests.size(), asked + 1);
  ASSERT_TRUE(dialogShown());
  EXPECT_TRUE(tester.any(ui::find::byKey(dialogError)));

  // Cancel keeps the list and the finished phase; the start button works again.
  tester.tap(ui::find::byKey(dialogCancel));
  pumpDialog();
  EXPECT_FALSE(dialogShown());
  EXPECT_EQ(page().phase(), ModulePhase::finished);
  EXPECT_EQ(urls().size(), 1u);
  EXPECT_TRUE(startEnabled());
}

TEST_F(MergeToolTest, UnsavedResultsLeaveTheTemporaryFolder) {
  add({file("a.pdf"), file("b.pdf")});
  startMerge();
  const std::string first = finishRun();
  tester.tap(ui::find::byKey(dialogCancel));
  pumpDialog();
  ASSERT_TRUE(std::filesystem::exists(first));  // kept while the user may still start again

  // A new run replaces the unsaved result.
  startMerge();
  EXPECT_FALSE(std::filesystem::exists(first));
  const std::string second = finishRun();
  tester.tap(ui::find::byKey(dialogCancel));
  pumpDialog();
  // Clearing the list gives it up.
  tester.tap(ui::find::byKey(HomeModeState::clearKey));
  pump();
  EXPECT_TRUE(urls().empty());
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_FALSE(std::filesystem::exists(second));

  // The page goes while a run is still going on: nothing is canceled, the run's end removes what
  // it wrote, and no dialog opens.
  add({file("c.pdf")});
  startMerge();
  const std::string third = lastStart()["output"].stringOr("");
  unmount();
  pump();
  EXPECT_TRUE(engine->requests("/Task.Cancel").empty());
  EXPECT_EQ(toolResults().keptCount(), 1u);
  std::ofstream(third) << "%PDF-1.7 orphan";
  emitTask("/Task.OnFinished", ui::Json::object({{"taskId", nextTaskId - 1}}));
  pump(300ms);
  EXPECT_FALSE(std::filesystem::exists(third));
  EXPECT_FALSE(dialogShown());
  EXPECT_EQ(toolResults().keptCount(), 0u);
}

TEST_F(MergeToolTest, LeftOverResultsOfEndedInstancesGoAtStartUpAndARunningOnesStay) {
  const std::filesystem::path temporary = temporaryDirectory();
  const std::filesystem::path mine = toolResults().folder();
  const std::filesystem::path left = temporary / "results" / "1-2";
  std::filesystem::create_directories(left);
  std::ofstream(left / "0.pdf") << "%PDF-1.7 left over";
  std::ofstream(mine / "0.pdf") << "%PDF-1.7 mine";
  EXPECT_EQ(ToolResults::removeLeftOvers(temporary), 1);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(mine / "0.pdf"));
}

}  // namespace
}  // namespace vellora
