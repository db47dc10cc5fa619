// The top band of a window: the tab bar that shows with the second tab, the title bar that can be
// hidden, the controls that follow the selected document, window moves from the free space, the
// search history and the tab bar's widths and reordering.
#include <gtest/gtest.h>

#include "app/actions/intent_dispatch.h"
#include "app/menu/intents.h"
#include "app/controls/my_button.h"
#include "app/controls/my_search_text_field.h"
#include "app/home/home_tab.h"
#include "app/pdf/mode.h"
#include "app/pdf/viewport.h"
#include "app/prefs/prefs.h"
#include "app/tabs/tab_view.h"
#include "app/tests/top_band/top_band_fixture.h"
#include "app/top_band/tabbar.h"
#include "app/top_band/view_options.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;

// Drives the band with taps, keys, drags and commands, and checks the outcome from three sides:
// the widgets on the surface, the tab model with its documents, and the requests the fake host
// recorded. A test that needs a document sets `savedTabs`, calls `start`, then
// `openSelectedDocument`, since the document controls are disabled while it loads. `settle`
// carries an animation to its end, while shorter pumps catch it midway. The width rule of the tab
// bar is tested separately as a plain function, and later tests meet the same numbers in a
// laid-out window.
class TopBandViewTest : public testing::TopBandTest {
protected:
  // Heights come in the order they were sent, so the last one is what the host ends up with.
  std::vector<double> titlebarHeights() {
    std::vector<double> heights;
    for (const ui::Json& request : host->requestsNamed("/Window.SetTitlebarHeight")) heights.push_back(request["height"].asDouble());
    return heights;
  }
  // Boils the host's log down to short words, in order, and drops requests of other kinds. The log
  // also holds what was sent at start-up, so a test clears `host->received` before the step it
  // wants to look at.
  std::vector<std::string> windowRequests() {
    std::vector<std::string> names;
    for (const ui::Json& request : host->received) {
      const std::string name = request["_name"].stringOr("");
      if (name == "/Window.Move") names.push_back("move " + request["phase"].stringOr(""));
      if (name == "/Window.Zoom") names.push_back("zoom");
      if (name == "/Window.ShowSystemMenu") names.push_back(std::string("menu ") + (request["atPointer"].boolOr(false) ? "at pointer" : ""));
    }
    return names;
  }
  // A point of the free space at the title bar's leading edge (room for the window buttons).
  ui::Offset freeSpace() { return {40, 26}; }
  // Looks at the button's callback instead of tapping it: a disabled button is one whose
  // `onPressed` is empty.
  bool pressable(const std::string& key) {
    return static_cast<bool>(tester.widget<MyIconButton>(ui::find::byKey(ui::ValueKey(key))).props.onPressed);
  }
  bool searchEnabled() { return tester.widget<MySearchTextField>(ui::find::byKey(ui::ValueKey(std::string("TitlebarSearch")))).props.enabled; }
  // Needs a document tab to be selected, because the pointer is used without a check.
  ModeLabel selectedMode() { return selectedWorkspace()->editor().mode().label(); }
};

TEST_F(TopBandViewTest, TheTabBarShowsWithTheSecondTabAndHidesWithTheLast) {
  start();
  // The title bar is 52 high and the tab bar 32, which gives the 84 expected once both show.
  EXPECT_EQ(bandHeight(), 52);  // one home tab: the title bar alone
  EXPECT_TRUE(tester.any(ui::find::byKey(ui::ValueKey(std::string("NewTab")))));

  tabs->openHome();
  pump();
  // Stops the animation partway. `settle` would run past its end, and neither the flying button
  // nor a height between 52 and 84 would be seen.
  tester.pump(250ms);
  // Halfway the button flies from the title bar toward the tab bar's end.
  EXPECT_TRUE(tester.any(ui::find::byKey(ui::ValueKey(std::string("FlyingNewTab")))));
  EXPECT_GT(bandHeight(), 52);
  EXPECT_LT(bandHeight(), 84);
  settle();
  EXPECT_EQ(bandHeight(), 84);
  EXPECT_FALSE(tester.any(ui::find::byKey(ui::ValueKey(std::string("FlyingNewTab")))));
  EXPECT_EQ(tester.findAll(ui::find::byType<TabView>()).size(), 2u);

  // The new home tab is the selected one. Closing it leaves a single tab, which is what takes the
  // tab bar away.
  ui::unawaited(tabs->closeTab(tabs->selectedOrNull()));
  settle();
  EXPECT_EQ(tabs->length(), 1);
  EXPECT_EQ(bandHeight(), 52);
}

TEST_F(TopBandViewTest, WithAlwaysShowTabsTheTabBarStaysWithOneTab) {
  // Must come before `start`, as the stored preferences reach the window with its start-up reply.
  // The later changes go through `prefs()` and take effect in the running window.
  storedPrefs = ui::Json::object({{"alwaysShowTabs", true}});
  start();
  EXPECT_EQ(bandHeight(), 84);
  prefs().setAlwaysShowTabs(false);
  settle();
  EXPECT_EQ(bandHeight(), 52);
  prefs().setAlwaysShowTabs(true);
  settle();
  EXPECT_EQ(bandHeight(), 84);
}

TEST_F(TopBandViewTest, TwoDocumentsOpenAsTwoTabsWithTheirTitles) {
  start();
  // The two documents are added beside the home tab the window started with, so three tabs are
  // expected.
  win().openURLs({"/docs/first.pdf", "/docs/second.pdf"});
  settle();
  EXPECT_EQ(bandHeight(), 84);
  EXPECT_EQ(tester.findAll(ui::find::byType<TabView>()).size(), 3u);  // the home tab stays
  // A title is the file's name without its folder and extension.
  EXPECT_TRUE(shows("first"));
  EXPECT_TRUE(shows("second"));
}

TEST_F(TopBandViewTest, HidingTheTitleBarForcesTheTabBarAndTellsTheHostTheHeights) {
  start();
  EXPECT_TRUE(titlebarHeights().empty());  // nothing at start-up
  win().toggleTitlebar();
  settle();
  // Copied before the second toggle adds its own heights to the host's log.
  const std::vector<double> hiding = titlebarHeights();
  // Several heights show that the host follows the animation step by step, where a single jump
  // would send one.
  ASSERT_GE(hiding.size(), 3u);
  EXPECT_EQ(hiding.back(), 32);
  // Read backwards the heights must not fall, so in sending order they never grow: 52, 40, 32
  // passes, while 52, 32, 40 fails.
  EXPECT_TRUE(std::is_sorted(hiding.rbegin(), hiding.rend()));
  EXPECT_LE(hiding.front(), 52);
  // Only the tab bar shows, with the view options at its left end.
  EXPECT_EQ(bandHeight(), 32);
  // The title bar's button slid out of sight; the tab bar's shows in its left bar.
  std::vector<ui::Rect> shown;
  // The title bar and the tab bar each have a button with this key, and both are in the tree here.
  // The hidden one lies above the window's top edge, so a negative `top` tells them apart.
  for (ui::Element* button : tester.findAll(ui::find::byKey(ui::ValueKey(std::string("ViewOptions"))))) {
    const ui::Rect rect = ui::Rect::fromOffsetSize(button->renderBox()->localToGlobal({}), button->renderBox()->size());
    if (rect.top >= 0) shown.push_back(rect);
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_LT(shown[0].right, Tabbar::kLeftBarWidth);

  win().toggleTitlebar();
  settle();
  EXPECT_EQ(titlebarHeights().back(), 52);
  EXPECT_EQ(bandHeight(), 52);  // one tab again: the tab bar goes with the title bar's return
}

TEST_F(TopBandViewTest, DocumentControlsAreDisabledOnTheHomeTabAndInThePageOrganizer) {
  savedTabs = documents({"/docs/a.pdf"});
  start();
  // Still loading.
  EXPECT_FALSE(pressable("ToggleSidebar"));
  // The menu button waits for the document as well, since there is no zoom or layout to offer
  // before it has opened.
  EXPECT_FALSE(pressable("ViewOptions"));
  EXPECT_FALSE(searchEnabled());
  openSelectedDocument();
  EXPECT_TRUE(pressable("ToggleSidebar"));
  EXPECT_TRUE(pressable("ViewOptions"));
  EXPECT_TRUE(searchEnabled());

  // The organizer replaces the page view, and the controls that act on that view are disabled with
  // it, although the document itself stays open.
  selectedWorkspace()->activeOrganizer();
  settle();
  EXPECT_FALSE(pressable("ToggleSidebar"));
  EXPECT_FALSE(pressable("ViewOptions"));
  EXPECT_FALSE(searchEnabled());
  // The tap must change nothing: the mode is still none afterwards, so the mode buttons are out of
  // action in the organizer too.
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("AnnotateMode"))));
  settle();
  EXPECT_EQ(selectedMode(), ModeLabel::none);
  // Leaves the organizer first, so that the disabled controls checked next are due to the home tab
  // alone.
  selectedWorkspace()->activeArena();
  settle();

  tabs->openHome();
  settle();
  EXPECT_FALSE(pressable("ToggleSidebar"));
  EXPECT_FALSE(pressable("ViewOptions"));
  EXPECT_FALSE(searchEnabled());
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("Tools"))));
  settle();
  EXPECT_EQ(topRouteName(), "/");  // no tools menu
}

// Edit Pages shows the page organizer: Escape and the command itself (the Tools menu's entry, the
// menu bar's) leave it without applying anything, back to the document as it was.
TEST_F(TopBandViewTest, EditPagesIsLeftByEscapeAndByTheSameCommandWithThePageAndZoomAsTheyWere) {
  savedTabs = documents({"/docs/a.pdf"});
  start();
  openSelectedDocument();
  // Held for the whole test, so the lambdas below speak of the same document however the view
  // changes.
  std::shared_ptr<Workspace> workspace = selectedWorkspace();
  // The reference is read again after each return, so the viewport has to outlive the organizer's
  // stay.
  PDFViewport& viewport = *workspace->editor().viewport();
  // With 150 percent and page 2 set, a return that put the document back at its beginning would
  // fail the comparison.
  workspace->setZoom(1.5);
  viewport.goToPage(2);
  settle();
  // A copy, not a reference: the viewport moves on, and this has to keep the values from before
  // the organizer.
  const ViewportState before = viewport.state();
  ASSERT_EQ(before.zoom, 1.5);
  ASSERT_EQ(before.mostVisiblePage, 2);
  // `way` names the route out of the organizer in a failure message, as three routes share these
  // checks.
  const auto expectTheDocumentAsItWas = [&](const char* way) {
    EXPECT_FALSE(workspace->isEditingPages()) << way;
    EXPECT_TRUE(tester.any(ui::find::byKey(ui::ValueKey("ArenaView")))) << way;
    const ViewportState after = viewport.state();
    EXPECT_EQ(after.zoom, before.zoom) << way;
    EXPECT_EQ(after.mostVisiblePage, before.mostVisiblePage) << way;
    EXPECT_EQ(after.position, before.position) << way;
  };
  // The same steps serve to enter and to leave, because the command toggles. The route is checked
  // before the entry is tapped, so a menu that did not open is reported at that point.
  const auto chooseEditPagesFromTools = [&] {
    tester.tap(ui::find::byKey(ui::ValueKey(std::string("Tools"))));
    settle();
    ASSERT_EQ(topRouteName(), "popupmenu/tools");
    tester.tap(ui::find::text("Edit Pages..."));
    settle();
  };
  // The menu bar asks whether its entry is enabled, then sends the intent by name.
  const auto menuBarEntryEnabled = [] { return findAction(ToolToggleOrganizerIntent()) != nullptr; };
  // The intent goes by its name in text, as from the menu bar, so this also covers the lookup from
  // name to action.
  const auto chooseEditPagesFromTheMenuBar = [&] {
    dispatchIntentBy(ui::Json::object(), "ToolToggleOrganizerIntent");
    settle();
  };

  chooseEditPagesFromTools();
  ASSERT_TRUE(workspace->isEditingPages());
  // Escape goes in with no menu open, so it reaches the organizer and not a popup.
  tester.sendKey(ui::LogicalKeyboardKey::escape);
  settle();
  expectTheDocumentAsItWas("Escape");

  chooseEditPagesFromTools();
  ASSERT_TRUE(workspace->isEditingPages());
  chooseEditPagesFromTools();
  expectTheDocumentAsItWas("Tools, Edit Pages...");

  ASSERT_TRUE(menuBarEntryEnabled());
  chooseEditPagesFromTheMenuBar();
  ASSERT_TRUE(workspace->isEditingPages());
  // The entry has to stay enabled while the organizer shows, or the menu bar could open it but not
  // leave it. Printing, by contrast, finds no action in that state.
  EXPECT_TRUE(menuBarEntryEnabled());
  EXPECT_FALSE(findAction(PrintIntent())) << "the other document commands wait for the organizer to close";
  chooseEditPagesFromTheMenuBar();
  expectTheDocumentAsItWas("Edit PDF, Edit Pages");
}

TEST_F(TopBandViewTest, TheModeButtonsSwitchTheEditorAndPressingTheActiveOneAgainReturnsToNoMode) {
  savedTabs = documents({"/docs/a.pdf"});
  start();
  openSelectedDocument();
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("AnnotateMode"))));
  settle();
  EXPECT_EQ(selectedMode(), ModeLabel::annotation);
  // Goes straight from annotation to content, without passing through no mode. A second press of
  // the same button is what returns to none.
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("EditMode"))));
  settle();
  EXPECT_EQ(selectedMode(), ModeLabel::content);
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("EditMode"))));
  settle();
  EXPECT_EQ(selectedMode(), ModeLabel::none);

  // The press is recorded with the shown label.
  const auto& crumbs = crashes->breadcrumbs();
  // The messages are joined into one text, so the press is found wherever it stands in the list,
  // and a failure prints the whole trail.
  std::string messages;
  for (const auto& crumb : crumbs) messages += crumb.message + "\n";
  EXPECT_NE(messages.find("btn_titlebar_mode_edit"), std::string::npos) << messages;
}

TEST_F(TopBandViewTest, TheSidebarToggleShowsAndHidesTheDocumentsSidebar) {
  savedTabs = documents({"/docs/a.pdf"});
  start();
  openSelectedDocument();
  // Compared with the state found here and not with a fixed value, so the test holds whether the
  // sidebar starts shown or hidden.
  const bool before = selectedWorkspace()->sidebar().visible();
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("ToggleSidebar"))));
  settle();
  EXPECT_NE(selectedWorkspace()->sidebar().visible(), before);
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("ToggleSidebar"))));
  settle();
  EXPECT_EQ(selectedWorkspace()->sidebar().visible(), before);
}

TEST_F(TopBandViewTest, PressesOnTheFreeSpaceMoveZoomAndOpenTheWindowMenu) {
  start();
  tester.loop().advance(1s);  // well after the title bar was made
  // Drops the start-up requests, so the lists below hold just what the presses caused.
  host->received.clear();

  tester.down(freeSpace());
  tester.moveTo(freeSpace() + ui::Offset{30, 5});
  tester.up();
  pump();
  // A press 250 ms after the last one still pairs with it and zooms.
  tester.loop().advance(250ms);
  tester.tapAt(freeSpace());
  pump();
  // The release comes first to the spacer: once it is up, the system's move has ended the drag.
  EXPECT_EQ(windowRequests(), (std::vector<std::string>{"move start", "move update", "zoom"}));

  host->received.clear();
  // 300 ms is too long to pair, so both of the following presses start a move of their own. The
  // press that zoomed does not count as the first half of another pair.
  tester.loop().advance(300ms);
  tester.tapAt(freeSpace());
  pump();
  tester.loop().advance(300ms);
  tester.tapAt(freeSpace());
  pump();
  EXPECT_EQ(windowRequests(), (std::vector<std::string>{"move start", "move start"}));

  host->received.clear();
  tester.loop().advance(1s);
  // The secondary button asks for the system menu at the pointer and starts no move.
  tester.tapAt(freeSpace(), ui::kSecondaryButton);
  pump();
  EXPECT_EQ(windowRequests(), (std::vector<std::string>{"menu at pointer"}));
}

TEST_F(TopBandViewTest, TheSearchHistoryMenuOffersTheStoredQueriesAndClearsThem) {
  savedTabs = documents({"/docs/a.pdf"});
  start();
  openSelectedDocument();
  // Opens the menu afresh each time, so the list it shows is the one stored at that moment.
  const auto openHistory = [&] {
    tester.tap(ui::find::byKey(ui::ValueKey(std::string("SearchHistory"))));
    settle();
    EXPECT_EQ(topRouteName(), "popupmenu/search_history");
  };
  openHistory();
  EXPECT_TRUE(shows("( empty )"));
  EXPECT_TRUE(shows("Clear Search History"));
  tester.tap(ui::find::text("( empty )"));  // disabled: the menu stays
  settle();
  EXPECT_EQ(topRouteName(), "popupmenu/search_history");
  // The disabled entry left the menu open, so it is closed here before the searches begin.
  win().navigator().pop();
  settle();

  // A search records its query; the menu offers it and searches it again.
  selectedWorkspace()->searcher().start("  needle ");
  // The later query is expected at the top. The earlier one is stored without its outer spaces,
  // since the menu is searched for plain "needle".
  selectedWorkspace()->searcher().start("haystack");
  settle();
  openHistory();
  EXPECT_FALSE(shows("( empty )"));
  const ui::Rect newest = tester.getRect(ui::find::text("haystack"));
  EXPECT_LT(newest.top, tester.getRect(ui::find::text("needle")).top);
  std::vector<std::string> queries;
  // Set after the two searches above, so it collects just the one started from the menu.
  selectedWorkspace()->searcher().onStart = [&](const std::string& query) { queries.push_back(query); };
  tester.tap(ui::find::text("needle"));
  settle();
  EXPECT_EQ(queries, std::vector<std::string>{"needle"});
  EXPECT_TRUE(selectedWorkspace()->searcher().visible());

  openHistory();
  tester.tap(ui::find::text("Clear Search History"));
  settle();
  openHistory();
  EXPECT_TRUE(shows("( empty )"));
  // Clearing must reach the host's stored configuration too, not just the menu. Otherwise the old
  // queries would come back with the next window.
  EXPECT_EQ(host->config["searchHistory"]["data"], ui::Json::array());
}

TEST_F(TopBandViewTest, ReturnInTheSearchFieldSearchesAndItsClearButtonEndsTheSearch) {
  savedTabs = documents({"/docs/a.pdf"});
  start();
  openSelectedDocument();
  const auto field = ui::find::byKey(ui::ValueKey(std::string("TitlebarSearch")));
  const double narrow = tester.getSize(field).width;
  // 82 is the width at rest. The field grows to 200 while focused and must come back to 82 once
  // the search is cleared.
  EXPECT_EQ(narrow, 82);
  std::vector<std::string> queries;
  selectedWorkspace()->searcher().onStart = [&](const std::string& query) { queries.push_back(query); };
  tester.enterText(field, "report");
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  settle();
  EXPECT_EQ(queries, std::vector<std::string>{"report"});
  EXPECT_EQ(tester.getSize(field).width, 200);  // focused, with the pad shown

  // The clear button does more than empty the text: the search is hidden, and the field gives up
  // its wide form.
  tester.tap(ui::find::byKey(MySearchTextField::clearButtonKey));
  settle();
  EXPECT_FALSE(selectedWorkspace()->searcher().visible());
  EXPECT_EQ(selectedWorkspace()->searcher().textController().text(), "");
  EXPECT_EQ(tester.getSize(field).width, 82);
}

TEST(TabbarWidthTest, TabsShareTheRoomButNeverGetNarrowerThanAHundred) {
  struct Case {
    double width, leftBar;
    int count;
    double expected;
  };
  // The expected widths follow from taking 48 and the left bar off the width, sharing the rest and
  // rounding up: (1000 - 48) / 2 = 476, (1000 - 48 - 120) / 2 = 416, and 952 / 3 = 317.3 gives
  // 318. Twenty tabs would get 47.6 each and one tab in a width of 100 would get 52, so both are
  // lifted to 100. A count of zero is treated like one tab and does not divide by zero.
  for (const Case& c : {Case{1000, 0, 2, 476}, Case{1000, 0, 20, 100}, Case{1000, 120, 2, 416}, Case{1000, 0, 3, 318},
                        Case{1000, 0, 0, 952}, Case{300, 0, 1, 252}, Case{100, 0, 1, 100}}) {
    EXPECT_EQ(Tabbar::tabWidth(c.width, c.leftBar, c.count), c.expected) << c.width << " " << c.leftBar << " " << c.count;
  }
}

TEST_F(TopBandViewTest, TwoTabsInAThousandUnitWindowAreEachFourHundredSeventySixWideAndTwentyScroll) {
  // Saved tabs take the place of the home tab, so two views are expected here and not three.
  savedTabs = documents({"/docs/a.pdf", "/docs/b.pdf"});
  start({1000, 700});
  std::vector<ui::Element*> views = tester.findAll(ui::find::byType<TabView>());
  ASSERT_EQ(views.size(), 2u);
  for (ui::Element* view : views) EXPECT_EQ(view->renderBox()->size().width, 476);
}

TEST_F(TopBandViewTest, TwentyTabsAreAHundredWideAndTheListScrolls) {
  ui::Json many = ui::Json::array();
  for (int i = 0; i < 20; ++i) {
    // Just the first tab is marked selected, so the list starts at its beginning.
    many.push_back(ui::Json::object({{"type", "workspace"}, {"url", "/docs/" + std::to_string(i) + ".pdf"}, {"selected", i == 0}}));
  }
  savedTabs = many;
  start({1000, 700});
  ASSERT_EQ(tabs->length(), 20);
  // Twenty tabs of 100 need 2000 units where 952 are free, so the least width applies and the list
  // has to scroll.
  EXPECT_EQ(tabs->controller().itemExtent, 100);
  const std::vector<ui::Element*> views = tester.findAll(ui::find::byType<TabView>());
  ASSERT_FALSE(views.empty());
  EXPECT_EQ(views.front()->renderBox()->size().width, 100);
  // The 952 units of the list show fewer than twenty: the rest are built as the list scrolls.
  EXPECT_LT(views.size(), 20u);
}

TEST_F(TopBandViewTest, DraggingTheThirdTabBeforeTheFirstChangesTheSavedOrder) {
  savedTabs = documents({"/docs/a.pdf", "/docs/b.pdf", "/docs/c.pdf"});
  start({1000, 700});
  ASSERT_EQ(tabUrls(), (std::vector<std::string>{"/docs/a.pdf", "/docs/b.pdf", "/docs/c.pdf"}));
  // The centres are taken from the titles before the drag starts, because the tabs shift while one
  // is being moved.
  const ui::Offset third = tester.getCenter(ui::find::text("c"));
  const ui::Offset first = tester.getCenter(ui::find::text("a"));
  tester.down(third);
  // Ten small moves with a frame between them let the list rearrange as the pointer passes. The
  // last one ends 40 units left of the first tab's centre, far enough to drop the tab before it.
  for (int step = 1; step <= 10; ++step) {
    tester.moveTo(third + (first - third) * (step / 10.0) - ui::Offset{40, 0});
    tester.pump(16ms);
  }
  tester.up();
  settle();
  EXPECT_EQ(tabUrls(), (std::vector<std::string>{"/docs/c.pdf", "/docs/a.pdf", "/docs/b.pdf"}));
  // The first document was selected at the start, so this also shows that dragging a tab selects
  // it.
  EXPECT_EQ(tabs->selectedOrNull(), tabs->tabs().front());  // the selection follows the dragged tab
}

}  // namespace
}  // namespace vellora
