// The Compress page over the scripted engine: one "Compress" task per listed file, strictly one
// after another at the chosen quality, cancel and restart, results saved over the inputs or into a
// folder (same names kept apart), and runs that end on a missing result, a failure or a refusal.
#include "app/home/compress_tool.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/home/batch_tool.h"
#include "app/tests/home/home_tool_test.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/progress_indicator.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

// Adds the engine's half of a run to the shared page fixture. A test presses start with
// startRun(), then calls finishItem() once per listed file, because the page sends the next
// /Task.Start after the task before it has ended. The key given to the base must be the one the
// page's widget carries, since page() finds its state by that key.
class CompressToolTest : public testing::HomeToolTest {
protected:
  CompressToolTest()
      : HomeToolTest("compress-tool-test", ui::ValueKey(std::string("CompressContents")), [] { return CompressContents(); }) {}

  std::size_t spinners() { return tester.findAll(ui::find::byType<ui::CircularProgressIndicator>()).size(); }
  // Reads the value the mark is animating towards, not the one drawn now, so the answer does not
  // depend on how far the animation has come.
  bool doneMark(int index) {
    return tester.widget<ui::TweenAnimationBuilderWidget<double>>(ui::find::byKey(BatchToolState::doneKey(index))).props.target == 1.0;
  }
  std::vector<bool> done() {
    std::vector<bool> out;
    for (const auto& item : page().items()) out.push_back(item->done);
    return out;
  }
  // The engine's side of the task in work: `content` at its output (none: nothing written), then its end.
  void finishItem(std::optional<std::string> content = "%PDF small") {
    // Read before the end event goes out: that event makes the page start the next file, and
    // lastStart() would then give the next file's output. The same holds for nextTaskId, which is
    // one past the latest start: after the first start it is 32, and the event names task 31.
    const ui::Json start = lastStart();
    // The stream is a temporary and closes at the end of this statement, so the whole content is
    // on disk before the page hears that the task ended.
    if (content) std::ofstream(start["output"].stringOr("")) << *content;
    emitTask("/Task.OnFinished", ui::Json::object({{"taskId", nextTaskId - 1}, {"_success", true}}));
    pump(100ms);
  }
  void chooseQuality(const std::string& label) {
    tester.tap(ui::find::byKey(ui::ValueKey("Compress.quality/" + label)));
    pump();
  }
};

TEST_F(CompressToolTest, ThreeFilesGoOneAtATimeWithOneSpinnerAndTheDialogCountsThem) {
  const std::vector<std::string> inputs{file("a.pdf"), file("b.pdf"), file("c.pdf")};
  add(inputs, {});
  EXPECT_EQ(urls(), inputs);
  // The sizes are measured when the files come in.
  EXPECT_EQ(page().items()[0]->fileSize, static_cast<std::int64_t>(std::string("%PDF-1.7 a.pdf").size()));
  EXPECT_EQ(spinners(), 0u);

  startRun();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    const auto starts = engine->requests("/Task.Start");
    // Fatal, because the lines below index starts[i]. In the second round exactly two starts must
    // exist: one more means the files overlap, one fewer that the run stalled.
    ASSERT_EQ(starts.size(), i + 1) << "a task started before the one before it ended";
    EXPECT_EQ(starts[i]["taskType"], ui::Json("Compress"));
    EXPECT_EQ(starts[i]["url"], ui::Json(inputs[i]));
    EXPECT_EQ(starts[i]["password"], ui::Json(""));
    EXPECT_DOUBLE_EQ(starts[i]["quality"].asDouble(), 0.6);
    EXPECT_EQ(spinners(), 1u);
    // Five characters and i + 1 more give results of 6, 7 and 8 bytes. The sizes differ, so the
    // last check would notice a result credited to the wrong row.
    finishItem("%PDF " + std::string(i + 1, 'x'));
    EXPECT_TRUE(page().items()[i]->done);
  }
  pump(900ms);
  EXPECT_TRUE(doneMark(0) && doneMark(2));
  EXPECT_EQ(spinners(), 0u);
  ASSERT_TRUE(dialogShown());
  EXPECT_TRUE(tester.any(ui::find::text("Successfully Compress 3 Files!")));
  // Both ways of saving are offered.
  EXPECT_TRUE(tester.any(ui::find::byKey(dialogSave)));
  // Each row's compressed size is its result's length.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::static_pointer_cast<BatchItem>(page().items()[i])->resultSize, 6 + i);
}

TEST_F(CompressToolTest, HighSendsPointNineAndTheQualityIsLockedWhileRunning) {
  add({file("a.pdf"), file("b.pdf")});
  chooseQuality("high");
  startRun();
  EXPECT_DOUBLE_EQ(lastStart()["quality"].asDouble(), 0.9);
  chooseQuality("low");  // ignored while running
  finishItem();
  EXPECT_DOUBLE_EQ(lastStart()["quality"].asDouble(), 0.9);
  finishItem();
  // Cancelling the dialog keeps the two files in the list, so the next startRun() has something to
  // compress without another add(). The quality can be chosen again from here on.
  tester.tap(ui::find::byKey(dialogCancel));
  pumpDialog();
  chooseQuality("low");
  startRun();
  EXPECT_DOUBLE_EQ(lastStart()["quality"].asDouble(), 0.2);
}

TEST_F(CompressToolTest, CancelDuringTheSecondOfThreeStopsThereAndARestartCompressesAllAgain) {
  const std::vector<std::string> inputs{file("a.pdf"), file("b.pdf"), file("c.pdf")};
  add(inputs);
  startRun();
  finishItem();
  const std::string firstOutput = engine->requests("/Task.Start")[0]["output"].stringOr("");
  ASSERT_EQ(engine->requests("/Task.Start").size(), 2u);
  const std::string secondOutput = lastStart()["output"].stringOr("");
  tester.tap(ui::find::byKey(HomeModeState::cancelKey));
  pump();
  const auto cancels = engine->requests("/Task.Cancel");
  ASSERT_EQ(cancels.size(), 1u);
  // Ids count up from 31, so the first file ran as 31 and the one being cancelled is 32.
  EXPECT_EQ(cancels[0]["taskId"], ui::Json(32));
  // The engine had still written its file: it ends, and nothing of the run is kept.
  std::ofstream(secondOutput) << "%PDF late";
  emitTask("/Task.OnCanceled", ui::Json::object({{"taskId", 32}}));
  pump(300ms);
  EXPECT_EQ(page().phase(), ModulePhase::none);
  // The first row keeps its mark although its result is deleted below; the marks are cleared by
  // the next start, not by the cancel.
  EXPECT_EQ(done(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(engine->requests("/Task.Start").size(), 2u);  // the third never started
  EXPECT_FALSE(std::filesystem::exists(firstOutput));
  EXPECT_FALSE(std::filesystem::exists(secondOutput));
  EXPECT_EQ(spinners(), 0u);

  startRun();
  EXPECT_EQ(done(), (std::vector<bool>{false, false, false}));
  for (const std::string& input : inputs) {
    EXPECT_EQ(lastStart()["url"], ui::Json(input));
    finishItem();
  }
  // Two starts before the cancel and three after it: the restart takes up the first file again
  // too.
  EXPECT_EQ(engine->requests("/Task.Start").size(), 5u);
  EXPECT_TRUE(dialogShown());
}

TEST_F(CompressToolTest, ResultsGoIntoAFolderUnderDistinctNamesOrOverTheInputs) {
  // Two inputs share the name a.pdf in different folders, which is what forces a second name when
  // both results go into one folder. Each content differs, so a swapped result shows.
  const std::string a = file("x/a.pdf", "%PDF big x");
  const std::string a2 = file("y/a.pdf", "%PDF big y");
  const std::string b = file("b.pdf", "%PDF big b");
  struct Case {
    std::string name;
    bool inPlace;
  } cases[] = {{"into a folder", false}, {"in place", true}};
  // The order matters. The inputs are written once, above, and the in-place case overwrites them,
  // so the folder case, which checks that they are unchanged, has to come first. The same paths
  // can be added again because a save empties the list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add({a, a2, b});
    ASSERT_EQ(urls().size(), 3u);
    startRun();
    finishItem("%PDF small 1");
    finishItem("%PDF small 2");
    finishItem("%PDF small 3");
    ASSERT_TRUE(dialogShown());
    const std::filesystem::path folder = directory / "out" / "deeper";
    // Set after add() has used up its own entry. Panels are answered from the front of this list,
    // so a folder put there earlier would be handed to the PDF chooser as a chosen file.
    panels = {{folder.string()}};
    tester.tap(ui::find::byKey(c.inPlace ? dialogSave : dialogSaveAs));
    pumpDialog();
    EXPECT_FALSE(dialogShown());
    EXPECT_TRUE(urls().empty());
    if (c.inPlace) {
      EXPECT_EQ(contentOf(a), "%PDF small 1");
      EXPECT_EQ(contentOf(a2), "%PDF small 2");
      EXPECT_EQ(contentOf(b), "%PDF small 3");
    } else {
      // The folder is made; the second "a.pdf" does not overwrite the first; the inputs stay.
      EXPECT_EQ(contentOf(folder / "a.pdf"), "%PDF small 1");
      EXPECT_EQ(contentOf(folder / "a 2.pdf"), "%PDF small 2");
      EXPECT_EQ(contentOf(folder / "b.pdf"), "%PDF small 3");
      EXPECT_EQ(contentOf(a), "%PDF big x");
      // Compares the whole list: the folder is revealed once, and not each of the three files in
      // it.
      EXPECT_EQ(revealed, (std::vector<std::string>{folder.string()}));
    }
  }
}

TEST_F(CompressToolTest, AMissingResultAFailureOrARefusalFailsItsItemAndEndsTheRun) {
  enum class End { noOutput, failed, refused };
  const struct Case {
    End end;
    std::string shown;
  } cases[] = {{End::noOutput, "no file"}, {End::failed, "broken xref"}, {End::refused, "busy"}};
  // Added once for all cases, since a failed run leaves the list as it was and the next case can
  // start it again.
  add({file("a.pdf"), file("b.pdf")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The engine's record of requests grows over the cases, so each one counts from where it
    // began.
    const std::size_t before = engine->requests("/Task.Start").size();
    if (c.end == End::refused) {
      // This fixed answer takes the place of the counting one, so no id is handed out and
      // nextTaskId stays. No end event follows either: the refusal itself has to end the run.
      engine->answer("/Task.Start", ui::Json::object({{"_success", false}, {"_error", "busy"}}));
    } else {
      // Puts the counting answer back, so a case may also follow the refusing one.
      answerStarts();
    }
    startRun();
    // The engine reports success but has written nothing, so the page has to notice the missing
    // output itself.
    if (c.end == End::noOutput) finishItem(std::nullopt);
    if (c.end == End::failed) {
      emitTask("/Task.OnFinished", ui::Json::object({{"taskId", nextTaskId - 1}, {"_success", false}, {"_error", "broken xref"}}));
    }
    pump(300ms);
    EXPECT_EQ(page().phase(), ModulePhase::none);
    EXPECT_NE(page().error().find(c.shown), std::string::npos) << page().error();
    EXPECT_NE(page().error().find("a.pdf"), std::string::npos) << page().error();
    EXPECT_TRUE(tester.any(ui::find::byKey(HomeModeState::errorKey)));
    // One more request than before is a.pdf's, which counts even when refused; a second would be
    // b.pdf's.
    EXPECT_EQ(engine->requests("/Task.Start").size(), before + 1) << "the run went on after a failed item";
    EXPECT_EQ(done(), (std::vector<bool>{false, false}));
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(spinners(), 0u);
  }
}

TEST_F(CompressToolTest, AProtectedFileGoesWithItsPasswordWhichNoLogLineShows) {
  const std::string locked = file("locked.pdf");
  passwords = {{locked, "s3cret-word"}};
  add({locked}, {"s3cret-word"});
  startRun();
  EXPECT_EQ(lastStart()["password"], ui::Json("s3cret-word"));
  // 31 is the id of the first start in a fresh fixture. The run ends in a failure, so whatever is
  // logged on that path is searched for the password as well.
  engine->emit(ui::Json::object({{"_name", "/Task.OnFinished"}, {"taskId", 31}, {"_success", false}, {"_error", "bad"}}));
  pump(300ms);
  EXPECT_EQ(logLineWith("s3cret-word"), std::nullopt);
}

}  // namespace
}  // namespace vellora
