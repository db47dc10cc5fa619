// The search of a document tab against the scripted engine: the query as the engine, the field and
// the history get it, the hits flattened under their pages in the find pad, the query field's keys,
// the pad following the selected hit, and its width.
#include <gtest/gtest.h>

#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/arena/search/findpad.h"
#include "app/workspace/arena/search/search_history.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// Each test drives a real workspace through its searcher and views while the scripted engine plays
// the other end. The helpers that emit engine events only queue them for delivery, so a test pumps
// before it looks at the result.
class SearchTest : public testing::EngineViewTest {
protected:
  SearchTest() : EngineViewTest("search-test") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    system().setup(ui::Json::object(), win().channel());
    WorkspaceCollaborators collaborators;
    collaborators.hasRootContext = [] { return true; };
    workspace = Workspace::withURL("/docs/a.pdf", std::nullopt, collaborators);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(5)), engine->last());
    pump();
  }
  ~SearchTest() override {
    // The mounted tree holds a raw pointer to the searcher's focus node, which the workspace owns,
    // so the views must go before the workspace is released.
    unmount();
    workspace.reset();
  }

  Searcher& searcher() { return workspace->searcher(); }
  // The arena with a stand-in for the title bar's query field beside it.
  void show(double arenaHeight = 580) {
    // The strip of 20 and the default arena height of 580 fill 600 units together. A test may call
    // this again with a smaller height to shorten the arena while the same workspace and its hits
    // stay.
    tester.pumpWidget(ui::Column(
        {.children = {ui::SizedBox({.height = 20,
                                    .child = ui::Focus({.focusNode = &searcher().focusNode(),
                                                        .child = ui::SizedBox({})})}),
                      ui::SizedBox({.height = arenaHeight, .child = ui::make<Arena>(workspace)})}}));
    pump();
  }
  // Matches by prefix, so "/Find." gathers every kind of find request while a full name gathers
  // one kind. The list runs from the last clearRequests(), which is why the tests clear before the
  // step they count.
  std::vector<ui::Json> sent(const std::string& prefix) {
    std::vector<ui::Json> out;
    for (const ui::Json& r : engine->last().received)
      if (r["_name"].stringOr("").starts_with(prefix)) out.push_back(r);
    return out;
  }
  // `index` numbers the hit across the whole document and `page` counts from zero, so page 1 is
  // shown as "PAGE 2".
  void hit(std::int64_t index, std::int64_t page) {
    engine->emit(ui::Json::object({{"_name", "/Find.Result"},
                                   {"index", index},
                                   {"pageIndex", page},
                                   {"pre", "before "},
                                   {"text", "needle"},
                                   {"post", " after"}}),
                 engine->last());
  }
  // Equal numbers end the search, and only then does the header change from "searching..." to a
  // count or to "Not Found" when no hit came.
  void progress(int finded, int total) {
    engine->emit(ui::Json::object({{"_name", "/Find.Progress"}, {"finded", finded}, {"total", total}}), engine->last());
  }
  // Plays the engine's report that a hit became the selected one. The searcher's current item and
  // the header's first number follow this event.
  void selectInEngine(std::int64_t index) {
    engine->emit(ui::Json::object({{"_name", "/Find.SelectionChanged"}, {"index", index}}), engine->last());
  }
  std::string label() {
    return tester.widget<ui::RichTextWidget>(ui::find::byKey(Findpad::headerKey())).text.toPlainText();
  }
  // The width as laid out on screen, to compare with searcher().width(), which is the value the
  // searcher keeps.
  double padWidth() { return tester.getSize(ui::find::byKey(Findpad::listKey())).width; }
  std::vector<std::string> history() { return searchHistoryManager().items(); }
  // Past the pad's slide.
  void settle() {
    // The first pump lets the pending change start the slide, so the time of the second counts
    // from there. The last one delivers whatever the end of the slide set off.
    pump();
    tester.pump(Findpad::kSlide + 100ms);
    pump();
  }

  std::shared_ptr<Workspace> workspace;
};

TEST_F(SearchTest, TheTrimmedQueryGoesToTheEngineTheFieldAndTheHistory) {
  show();
  engine->clearRequests();
  searcher().start("  needle \t");
  pump();
  const auto starts = sent("/Find.Start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["text"], ui::Json("needle"));
  EXPECT_EQ(starts[0]["caseSensitive"], ui::Json(false));
  EXPECT_EQ(starts[0]["contextLength"], ui::Json(48));
  EXPECT_EQ(searcher().textController().text(), "needle");
  // The whole query is left selected, 0 to 6 for the six letters of "needle", so typing replaces
  // it.
  EXPECT_EQ(searcher().textController().value().selection.start(), 0);
  EXPECT_EQ(searcher().textController().value().selection.end(), 6);
  EXPECT_TRUE(searcher().focusNode().hasFocus());
  EXPECT_EQ(history(), std::vector<std::string>{"needle"});
  EXPECT_EQ(host->config["searchHistory"]["data"], ui::Json::array({"needle"}));

  // A blank query changes nothing.
  engine->clearRequests();
  // Trimming leaves nothing of the three spaces, so neither a start nor a stop may reach the
  // engine.
  searcher().start("   ");
  pump();
  EXPECT_TRUE(sent("/Find.").empty());
  EXPECT_EQ(history(), std::vector<std::string>{"needle"});
}

TEST_F(SearchTest, TheHistoryKeepsTheNewestFirstOnceAndTheStoredOlderOnes) {
  // Another window stored these before this one ever read the history.
  host->config["searchHistory"] = ui::Json::object({{"data", ui::Json::array({"old", 7, "older"})}});
  show();
  searcher().start("first");
  pump();
  searcher().start("second");
  pump();
  searcher().start("first");
  pump();
  // The stored 7 is not a string and is skipped. "first" and then "second" go in front of "old"
  // and "older", and the repeated "first" moves to the front instead of appearing twice.
  EXPECT_EQ(history(), (std::vector<std::string>{"first", "second", "old", "older"}));
  EXPECT_EQ(host->config["searchHistory"]["data"], ui::Json::array({"first", "second", "old", "older"}));

  searchHistoryManager().clear();
  pump();
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(host->config["searchHistory"]["data"], ui::Json::array());
}

TEST_F(SearchTest, HitsAreListedUnderTheirPagesAndTheHeaderCountsThem) {
  show();
  searcher().start("needle");
  pump();
  EXPECT_EQ(label(), "searching...");
  hit(0, 1);
  hit(1, 1);
  hit(2, 4);
  pump();
  const auto& items = searcher().items();
  // Headers and hits share one flat list: a header holds the page index, and its hits follow it.
  // Here that gives 1, hit 0, hit 1, 4, hit 2, which makes five items.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(std::get<std::int64_t>(items[0]), 1);
  EXPECT_EQ(std::get<FindResultItem>(items[1]).index, 0);
  EXPECT_EQ(std::get<FindResultItem>(items[2]).index, 1);
  EXPECT_EQ(std::get<std::int64_t>(items[3]), 4);
  EXPECT_EQ(std::get<FindResultItem>(items[4]).index, 2);
  EXPECT_TRUE(tester.any(ui::find::text("PAGE 2")));
  EXPECT_TRUE(tester.any(ui::find::text("PAGE 5")));
  // A later hit on the fifth page comes without a new header.
  hit(3, 4);
  pump();
  EXPECT_EQ(searcher().items().size(), 6u);

  // Hits 4 to 11 bring the total to 12. The header counts hits alone, not the page rows between
  // them.
  for (int i = 4; i < 12; ++i) hit(i, 4);
  progress(5, 5);
  pump();
  EXPECT_EQ(label(), "1 / 12");  // none selected yet
  EXPECT_EQ(searcher().currentItemIndex(), -1);
  EXPECT_FALSE(searcher().inProgress());

  // Return with the same query starts again from an empty list.
  searcher().focusNode().requestFocus();
  pump();
  engine->clearRequests();
  EXPECT_TRUE(tester.sendKey(ui::LogicalKeyboardKey::enter));
  pump();
  EXPECT_TRUE(searcher().items().empty());
  EXPECT_EQ(sent("/Find.Start").size(), 1u);
  EXPECT_EQ(label(), "searching...");
  progress(5, 5);
  pump();
  EXPECT_EQ(label(), "Not Found");
}

TEST_F(SearchTest, TheArrowsStepThroughTheHitsAndStopAtTheEnds) {
  show();
  searcher().start("needle");
  pump();
  // With each hit on a page of its own, hit i sits at item 2 * i + 1, after its header. Hit 2 is
  // therefore item 5, although the header calls it 3.
  for (int i = 0; i < 3; ++i) hit(i, i);
  settle();
  searcher().focusNode().requestFocus();
  pump();
  engine->clearRequests();
  // Nothing selected: ↓ does nothing but is still the field's.
  EXPECT_TRUE(tester.sendKey(ui::LogicalKeyboardKey::arrowDown));
  pump();
  EXPECT_TRUE(sent("/Find.Select").empty());

  selectInEngine(2);
  pump();
  EXPECT_EQ(label(), "3 / 3");
  EXPECT_EQ(searcher().currentItemIndex(), 5);
  // At the last hit the key and the button are both tried, and neither may send a selection or
  // wrap round to the first.
  EXPECT_TRUE(tester.sendKey(ui::LogicalKeyboardKey::arrowDown));
  tester.tap(ui::find::byKey(Findpad::forwardKey()));
  pump();
  EXPECT_TRUE(sent("/Find.Select").empty());

  EXPECT_TRUE(tester.sendKey(ui::LogicalKeyboardKey::arrowUp));
  pump();
  ASSERT_EQ(sent("/Find.Select").size(), 1u);
  EXPECT_EQ(sent("/Find.Select")[0]["index"], ui::Json(1));

  selectInEngine(0);
  pump();
  engine->clearRequests();
  EXPECT_TRUE(tester.sendKey(ui::LogicalKeyboardKey::arrowUp));
  tester.tap(ui::find::byKey(Findpad::backwardKey()));
  pump();
  EXPECT_TRUE(sent("/Find.Select").empty());
  // Other keys are the field's own.
  EXPECT_FALSE(tester.sendKey(ui::LogicalKeyboardKey::home));

  // Tapping a row selects its hit.
  tester.tap(ui::find::byKey(Findpad::hitKey(2)));
  pump();
  ASSERT_EQ(sent("/Find.Select").size(), 1u);
  EXPECT_EQ(sent("/Find.Select")[0]["index"], ui::Json(2));
}

TEST_F(SearchTest, EscapeAndTabCloseTheSearchAndGiveTheFocusBack) {
  for (const auto& key : {ui::LogicalKeyboardKey::escape, ui::LogicalKeyboardKey::tab}) {
    show();
    searcher().start("needle");
    // Adds two items, the header of page 0 and the hit. The second round counts two again because
    // its start empties the list left by the first.
    hit(0, 0);
    settle();
    ASSERT_TRUE(searcher().visible());
    EXPECT_EQ(padWidth(), Searcher::kDefaultWidth);
    engine->clearRequests();
    EXPECT_TRUE(tester.sendKey(key));
    settle();
    EXPECT_FALSE(searcher().visible());
    EXPECT_FALSE(searcher().inProgress());
    EXPECT_EQ(sent("/Find.Stop").size(), 1u);
    EXPECT_EQ(searcher().textController().text(), "");
    EXPECT_FALSE(searcher().focusNode().hasFocus());
    EXPECT_TRUE(workspace->editor().focusScope().hasFocus());
    // The hits stay until the next search.
    EXPECT_EQ(searcher().items().size(), 2u);
  }
}

TEST_F(SearchTest, TheWidthKeepsItsLimitsAndTooNarrowHidesThePad) {
  show();
  searcher().start("needle");
  settle();
  // The rows build on each other, since a refused width leaves the one before it: 179 and 401 both
  // keep 300. The last row differs, as 185 hides the pad and puts the width back to its default.
  const struct {
    double set, width;
    bool visible;
  } cases[] = {{300, 300, true}, {179, 300, true}, {401, 300, true}, {400, 400, true}, {188, 188, true},
               {185, Searcher::kDefaultWidth, false}};
  for (const auto& c : cases) {
    // Shown anew for each row, so a hidden pad can only come from the width just set.
    searcher().show();
    searcher().setWidth(c.set);
    EXPECT_EQ(searcher().width(), c.width) << c.set;
    EXPECT_EQ(searcher().visible(), c.visible) << c.set;
  }
  // Hidden by width, the search goes on and the field keeps its text.
  EXPECT_TRUE(searcher().inProgress());
  EXPECT_EQ(searcher().textController().text(), "needle");
}

TEST_F(SearchTest, DraggingTheDividerLeftWidensThePad) {
  show();
  searcher().start("needle");
  settle();
  tester.drag(ui::find::byKey(Findpad::dividerKey()), {-60, 0});
  settle();
  EXPECT_EQ(searcher().width(), 280);
  EXPECT_EQ(padWidth(), 280);
}

TEST_F(SearchTest, AHitCutAtTheBottomScrollsIntoViewAndOneInTheMiddleDoesNot) {
  show();
  searcher().start("needle");
  // Four hits to a page, so hit 5 falls on page 1. The many rows also leave enough below the cut
  // one for it to scroll right up to the top of the list.
  for (int i = 0; i < 40; ++i) hit(i, i / 4);
  progress(10, 10);
  settle();
  const auto rectOf = [&](int hit) { return tester.getRect(ui::find::byKey(Findpad::hitKey(hit))); };
  ui::Rect list = tester.getRect(ui::find::byKey(Findpad::listKey()));
  int middle = -1, cut = -1;
  // Takes the first row starting more than 100 below the list's top as the middle one, and the
  // first starting within 60 of its bottom as the one to cut.
  for (int i = 0; i < 40 && cut < 0; ++i) {
    const ui::Rect r = rectOf(i);
    if (middle < 0 && r.top > list.top + 100) middle = i;
    if (r.top > list.bottom - 60) cut = i;
  }
  ASSERT_GE(middle, 0);
  ASSERT_GE(cut, 0);
  // A shorter arena cuts that row in half at the pad's bottom.
  const double cutAt = (rectOf(cut).top + rectOf(cut).bottom) / 2;
  // The arena loses exactly the distance from the list's bottom up to the row's middle. With the
  // bottom at 600 and a row from 560 to 584, the middle is 572 and the arena becomes 552 high.
  show(580 - (list.bottom - cutAt));
  settle();
  list = tester.getRect(ui::find::byKey(Findpad::listKey()));
  ASSERT_LT(rectOf(cut).top, list.bottom);
  ASSERT_GT(rectOf(cut).bottom, list.bottom);

  const ui::Rect before = rectOf(middle);
  selectInEngine(middle);
  pump();
  // Waits out the whole follow time before comparing, since a scroll wrongly started would not
  // show at its first frame.
  tester.pump(Findpad::kFollow);
  pump();
  EXPECT_EQ(rectOf(middle), before);

  const double cutTop = rectOf(cut).top;
  selectInEngine(cut);
  pump();
  // Looks 200ms into the scroll to prove that the row glides and does not jump. The 250ms after
  // that let it come to rest at the top of the list.
  tester.pump(200ms);
  const double halfway = rectOf(cut).top;
  EXPECT_LT(halfway, cutTop);
  EXPECT_GT(halfway, list.top);  // still moving
  tester.pump(250ms);
  pump();
  EXPECT_NEAR(rectOf(cut).top, list.top, 0.5);
}

}  // namespace
}  // namespace vellora
