// The Split page over the scripted engine: the typed page ranges as the engine gets them (or the
// error that blocks the start), one file per page, the result dialog's folder save, and a refused
// or failed task.
#include "app/home/split_tool.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/tests/home/home_tool_test.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

const ui::Key kSelect = ui::ValueKey(std::string("Split.select"));
const ui::Key kChange = ui::ValueKey(std::string("Split.change"));
const ui::Key kEach = ui::ValueKey(std::string("Split.each"));
const ui::Key kCustom = ui::ValueKey(std::string("Split.custom"));
const ui::Key kRanges = ui::ValueKey(std::string("Split.ranges"));
const ui::Key kRangeError = ui::ValueKey(std::string("Split.rangeError"));

// Works with a single file at a time: `open` loads it, `type` fills the range field, and the
// engine's last "/Task.Start" shows what the page made of the text.
class SplitToolTest : public testing::HomeToolTest {
protected:
  SplitToolTest() : HomeToolTest("split-tool-test", ui::ValueKey(std::string("SplitContents")), [] { return SplitContents(); }) {}

  // A file of `count` pages chosen through the select button.
  std::string open(const std::string& name, std::int64_t count) {
    const std::string path = file(name);
    // The count has to be known before `add`, since the page takes it over while opening the file
    // and later clips typed ranges to it.
    pages[path] = count;
    // The select button exists while the page is empty; with a file loaded the change button is
    // used, so a second `open` in the same test replaces the first file.
    add({path}, {}, tester.any(ui::find::byKey(kSelect)) ? kSelect : kChange);
    return path;
  }
  void type(const std::string& text) {
    tester.enterText(ui::find::byKey(kRanges), text);
    pump();
  }
  std::string rangeError() {
    // A missing error widget counts as an empty text, so tests can compare with "" for "no error
    // shown".
    if (!tester.any(ui::find::byKey(kRangeError))) return "";
    return tester.widget<ui::RichTextWidget>(ui::find::byKey(kRangeError)).text.toPlainText();
  }
  // Ends a started run, so that the same page can take another text and start again.
  void cancelRun() {
    tester.tap(ui::find::byKey(HomeModeState::cancelKey));
    pump();
  }
};

TEST_F(SplitToolTest, TypedRangesReachTheEngineAsIndexPairsOrBlockTheStartWithTheirError) {
  const std::string path = open("twelve.pdf", 12);
  ASSERT_EQ(panelRequests.size(), 1u);
  ASSERT_EQ(urls(), (std::vector<std::string>{path}));
  EXPECT_EQ(page().items()[0]->pageCount, 12);
  const std::string invalid = "* Invalid pages";
  const std::string allowed = "* Allow only Numbers (0-9), Space, \",\" and \"-\"";
  // Typed pages count from 1 with the last one included; the engine gets indices from 0 with the
  // end excluded, so "1-5" becomes [0,5] and "8" becomes [7,8]. Ends past page 12 are clipped:
  // "11-13" gives [10,12]. A reversed range is dropped and is an error only if nothing else
  // remains, as "8-5, 2" shows. A blank separates like a comma, repeats are kept, "1-2-3" uses its
  // first two numbers, and "3-" means page 3 alone. A number too large for an integer must be
  // rejected, not wrapped.
  struct Case {
    std::string text;
    std::optional<std::string> ranges;  // what the engine gets; none: not started
    std::string error;                  // shown instead
  } cases[] = {
      {"1-5, 8, 11-13", "[[0,5],[7,8],[10,12]]", ""},
      {"10-20", "[[9,12]]", ""},
      {"8-5", std::nullopt, invalid},
      {"8-5, 2", "[[1,2]]", ""},
      {"1-2-3", "[[0,2]]", ""},
      {"1 2", "[[0,1],[1,2]]", ""},
      {"1, 1", "[[0,1],[0,1]]", ""},
      {"3-", "[[2,3]]", ""},
      {"1-3, a", std::nullopt, allowed},
      {"0-3", std::nullopt, invalid},
      {"13-14", std::nullopt, invalid},
      {"99999999999999999999", std::nullopt, invalid},
      {"", std::nullopt, "* Empty is not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    type(c.text);
    // The characters are checked as they are typed.
    if (c.error != invalid) {
      // Covers the forbidden characters, the empty text and the valid texts, whose error is "".
      // Range errors are left out here because they are checked after the start attempt.
      EXPECT_EQ(rangeError(), c.error);
    }
    // Requests pile up over the loop, so each case compares with the count taken just before its
    // own start.
    const std::size_t before = engine->requests("/Task.Start").size();
    startRun();
    if (!c.ranges) {
      EXPECT_EQ(rangeError(), c.error);
      EXPECT_EQ(engine->requests("/Task.Start").size(), before);
      EXPECT_EQ(page().phase(), ModulePhase::none);
      continue;
    }
    ASSERT_EQ(engine->requests("/Task.Start").size(), before + 1);
    const ui::Json start = lastStart();
    EXPECT_EQ(start["taskType"], ui::Json("Split"));
    EXPECT_EQ(start["url"], ui::Json(path));
    EXPECT_EQ(start["ranges"], ui::Json::parse(*c.ranges));
    EXPECT_TRUE(page().running());
    // Without this the page would still be running when the next case types and starts.
    cancelRun();
  }
}

TEST_F(SplitToolTest, EachSendsOnePairPerPageWithTheFieldDisabledAndItsErrorHidden) {
  open("four.pdf", 4);
  // A forbidden character, so an error is showing when the mode changes; it must neither stay
  // visible nor block the start.
  type("x");
  EXPECT_FALSE(rangeError().empty());
  tester.tap(ui::find::byKey(kEach));
  pump();
  EXPECT_FALSE(tester.widget<ui::TextFieldWidget>(ui::find::byKey(kRanges)).props.enabled);
  EXPECT_EQ(rangeError(), "");
  startRun();
  // The pairs come from the page count alone, [i, i+1] for each of the four pages, whatever the
  // field holds.
  EXPECT_EQ(lastStart()["ranges"], ui::Json::parse("[[0,1],[1,2],[2,3],[3,4]]"));
  cancelRun();
  // The choice and the text stay for the custom mode.
  tester.tap(ui::find::byKey(kCustom));
  pump();
  EXPECT_TRUE(tester.widget<ui::TextFieldWidget>(ui::find::byKey(kRanges)).props.enabled);
}

TEST_F(SplitToolTest, TheResultMovesIntoAMadeFolderReplacingSameNamesAndIsRevealed) {
  const std::string path = open("twelve.pdf", 12);
  // Another file replaces the first one.
  const std::string other = open("other.pdf", 12);
  EXPECT_EQ(urls(), (std::vector<std::string>{other}));
  type("1-5, 8, 11-13");
  startRun();
  // For a split the output is a folder. The scripted engine creates nothing, so the test makes the
  // folder and the parts itself before reporting the task as finished.
  const std::filesystem::path output = lastStart()["output"].stringOr("");
  std::filesystem::create_directories(output);
  // The third name ends in 12, not 13, in line with the clipping of "11-13" to the twelve pages.
  for (const char* name : {"other-1-5.pdf", "other-8.pdf", "other-11-12.pdf"}) std::ofstream(output / name) << "%PDF " << name;
  emitTask("/Task.OnFinished", ui::Json::object({{"taskId", 31}, {"_success", true}}));
  pump(300ms);
  ASSERT_TRUE(dialogShown());
  EXPECT_TRUE(tester.any(ui::find::text("Successfully Split 3 Files!")));
  EXPECT_FALSE(tester.any(ui::find::byKey(dialogSave)));  // never over the input

  const std::filesystem::path folder = directory / "parts" / "new";
  std::filesystem::create_directories(folder);
  // One part's name is already taken in the target, so the loop over the contents below also
  // proves that the old file is replaced.
  std::ofstream(folder / "other-8.pdf") << "old";
  panels = {{folder.string()}};
  tester.tap(ui::find::byKey(dialogSaveAs));
  pumpDialog();
  EXPECT_FALSE(dialogShown());
  for (const char* name : {"other-1-5.pdf", "other-8.pdf", "other-11-12.pdf"}) {
    EXPECT_EQ(contentOf(folder / name), std::string("%PDF ") + name);
  }
  // The parts were moved, and the task's own output folder is gone with them.
  EXPECT_FALSE(std::filesystem::exists(output));
  // One reveal for the folder, not one for each of the three parts.
  EXPECT_EQ(revealed, (std::vector<std::string>{folder.string()}));
  // Saved: the page is empty again and the text is cleared.
  EXPECT_TRUE(urls().empty());
  EXPECT_TRUE(tester.any(ui::find::byKey(kSelect)));
  EXPECT_EQ(tester.widget<ui::TextFieldWidget>(ui::find::byKey(kRanges)).props.controller->text(), "");
  (void)path;
}

TEST_F(SplitToolTest, ARefusedOrFailedTaskShowsWhyAndReturnsToNone) {
  open("twelve.pdf", 12);
  type("1-2");
  // The first of two ways to fail: the start itself is refused, so no task ever runs.
  engine->answer("/Task.Start", ui::Json::object({{"_success", false}, {"_error", "the page range is not within 1-12"}}));
  startRun();
  pump();
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_NE(page().error().find("not within"), std::string::npos) << page().error();

  // Makes starts succeed again. The range text is not typed anew, so the refusal must have left
  // the page ready for another try.
  answerStarts();
  startRun();
  ASSERT_TRUE(page().running());
  // The second way: the task was accepted and fails later through an event. The counter has
  // already moved past the task just started, hence the minus one.
  emitTask("/Task.OnFinished", ui::Json::object({{"taskId", nextTaskId - 1}, {"_success", false}, {"_error", "disk full"}}));
  pump(300ms);
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_NE(page().error().find("disk full"), std::string::npos) << page().error();
  EXPECT_FALSE(dialogShown());
}

}  // namespace
}  // namespace vellora
