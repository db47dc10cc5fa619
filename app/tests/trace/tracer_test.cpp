/*
 * Follows trace calls through the tracer into the crash reporter's breadcrumbs, its "_Custom"
 * context and the messages to the host. A breadcrumb path is built from the event name and, unless
 * that name is absolute, from the current route or else the page name. Events traced before
 * start() are held and come out behind "/session_start". Tests that compare whole breadcrumb lists
 * seed a first-run record with returningUser() before start(), unless the first run itself is what
 * they check.
 */
#include "app/trace/tracer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/tests/support/window_channel_fixture.h"

namespace vellora {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

class TestRoute : public ui::Route {
public:
  // An empty name gives an unnamed route, which the tracer reports as "/untitled_route".
  explicit TestRoute(std::string name) : ui::Route(ui::RouteSettings{.name = std::move(name)}) {}

protected:
  // No entries are needed, because the tests call the tracer's route callbacks directly and put no
  // route on a navigator.
  std::vector<ui::OverlayEntryRef> createOverlayEntries() override { return {}; }
};

// "2026-03-04 05:06:07.008", optionally with three more digits.
bool isLocalTimeText(const std::string& text) {
  const std::string shape = "dddd-dd-dd dd:dd:dd.ddd";
  // Accepts 23 characters (milliseconds) or 26 (microseconds) and nothing between.
  if (text.size() != shape.size() && text.size() != shape.size() + 3) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char want = i < shape.size() ? shape[i] : 'd';
    // The cast matters: std::isdigit is undefined for negative values, which a plain char may hold
    // for bytes outside ASCII.
    if (want == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != want) return false;
  }
  return true;
}

class TracerTest : public testing::WindowChannelTest {
protected:
  std::vector<std::string> crumbs() {
    std::vector<std::string> out;
    for (const auto& crumb : app.crashes().breadcrumbs()) out.push_back(crumb.message);
    return out;
  }
  // The first run is recorded already: no first-open breadcrumb gets in the way.
  void returningUser() {
    app.host().config["traces"] = ui::Json::object({{"appOpenedFirstTime", "2026-01-02 03:04:05.006"}});
  }
};

TEST_F(TracerTest, EventsBeforeStartFollowSessionStartInOrder) {
  returningUser();
  // Of the three early events, the one with "dragging" in its name never shows up, and neither
  // does "later_dragging" after the start. The filter thus covers held events as well as live
  // ones.
  TRACE_EVENT("Early");
  TRACE_EVENT("/edit/dragging_handle");
  TRACE_BUTTON("FLTB.Image.Delete");
  // Nothing may reach the reporter yet, or the early events would stand before "/session_start".
  EXPECT_TRUE(crumbs().empty());
  tracer().start();
  tracer().start();  // once only
  TRACE_EVENT("later_dragging");
  app.pump();
  EXPECT_THAT(crumbs(), ElementsAre("/session_start", "/early", "/btn_fltb.image.delete"));
  EXPECT_FALSE(tracer().isNewUser());
}

// One row for normalizePath(): the page and route set up beforehand, the event's name and
// parameters, and the resulting path.
struct PathCase {
  std::string page;
  // With nullopt no route is pushed and the page is the prefix. A named route takes its place:
  // "settings" and "Zoom" give "/settings/zoom", whatever the page is.
  std::optional<std::string> route;
  std::string name;
  // Null adds no query at all, while an empty object still adds a bare "?".
  ui::Json params;
  std::string expected;
};

TEST_F(TracerTest, NormalisedPaths) {
  // The path is lowercased, letters outside ASCII included, but query values keep their case. In a
  // query, a space becomes "+", "/" becomes "%2F" and "ä" becomes its two UTF-8 bytes, "%C3%A4". A
  // parameter with a null value is written as its key alone, as in "&flag".
  const std::vector<PathCase> cases = {
      {"/home/tools", std::nullopt, "Zoom", nullptr, "/home/tools/zoom"},
      {"/home/tools", "settings", "Zoom", nullptr, "/settings/zoom"},
      {"", std::nullopt, "Zoom", nullptr, "/zoom"},
      {"/Home", std::nullopt, "/Abs/Name", nullptr, "/abs/name"},
      {"/workspace/", std::nullopt, "Find", nullptr, "/workspace/find"},
      {"/Page", std::nullopt, "ÄRGER", nullptr, "/page/ärger"},
      {"", std::nullopt, "/workspace", ui::Json::object({{"doc", "/tmp/My File ä.pdf"}}),
       "/workspace?doc=%2Ftmp%2FMy+File+%C3%A4.pdf"},
      {"", std::nullopt, "/x", ui::Json::object(), "/x?"},
      {"", std::nullopt, "/x", ui::Json::object({{"n", 3}, {"flag", nullptr}, {"on", true}, {"a&b", "c=d~"}}),
       "/x?n=3&flag&on=true&a%26b=c%3Dd~"},
  };
  for (const auto& c : cases) {
    // A new tracer for each row, so that no page or route is left over from the row before.
    Tracer t;
    t.setPageName(c.page);
    TestRoute route(c.route.value_or(""));
    if (c.route) t.didPush(route, nullptr);
    EXPECT_EQ(t.normalizePath(c.name, c.params), c.expected) << c.name;
  }
}

TEST_F(TracerTest, PagesRoutesAndPops) {
  returningUser();
  tracer().start();
  // The query belongs to this one breadcrumb. The page name kept for later events is "/workspace"
  // alone, hence "/workspace/find_start".
  TRACE_PAGE("/workspace", ui::Json::object({{"doc", "/a b.pdf"}}));
  TRACE_EVENT("find_start");
  TestRoute root("/");
  TestRoute dialog("");
  TestRoute settings("settings");
  TestRoute about("about");
  // The route "/" leaves no breadcrumb and adds no prefix, so "Zoom" after the dialog's pop is
  // placed under the page again.
  tracer().didPush(root, nullptr);
  tracer().didPush(dialog, &root);
  TRACE_EVENT("Zoom");
  tracer().didPop(dialog, &root);
  TRACE_EVENT("Zoom");  // back behind the page
  tracer().didPush(settings, &root);
  // A replacement is recorded as the new route alone, with no pop for "settings".
  tracer().didReplace(&about, &settings);
  tracer().didPop(about, &root);
  tracer().didPop(root, nullptr);  // nothing current: the pop still shows
  EXPECT_THAT(crumbs(), ElementsAre("/session_start", "/workspace?doc=%2Fa+b.pdf", "/workspace/find_start",
                                    "/untitled_route", "/untitled_route/zoom", "/untitled_route/pop",
                                    "/workspace/zoom", "/settings", "/about", "/about/pop", "/pop"));
}

TEST(CountBand, Bands) {
  // Below 10 the count itself is shown, negative ones too. From 10 it is rounded down to tens (45
  // gives "40+"), from 100 to coarser steps (999 gives "500+", not "900+"), and from 1000 on there
  // is one band.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},      {9, "9"},       {-3, "-3"},     {10, "10+"},     {19, "10+"},     {45, "40+"},
      {100, "100+"}, {399, "300+"},  {999, "500+"},  {1000, "1000+"}, {50000, "1000+"}};
  for (const auto& [n, band] : cases) EXPECT_EQ(getCountBand(n), band) << n;
}

TEST(DurationBand, Bands) {
  // A band is named by its upper limit, and the limit belongs to it: 300 s is still "5m", half a
  // second more is "10m". Anything past an hour is "1h+".
  const std::vector<std::pair<ui::Duration, std::string>> cases = {
      {0s, "5m"},   {300s, "5m"},  {300500ms, "10m"}, {600s, "10m"},          {601s, "30m"},
      {1800s, "30m"}, {3600s, "60m"}, {3600001ms, "1h+"}, {std::chrono::hours(30), "1h+"}};
  for (const auto& [duration, band] : cases) EXPECT_EQ(Tracer::shortDurationBand(duration), band) << duration.count();
}

TEST_F(TracerTest, ADisabledReporterDropsEventsButKeepsContexts) {
  returningUser();
  // Turned off before the first event, so that the early event, the start and the late event all
  // meet a disabled reporter.
  app.crashes().enabled = false;
  TRACE_EVENT("early");
  tracer().setLastPDFDocumentURL("/a.pdf");
  tracer().addFailedFile("/bad.pdf");
  tracer().start();
  TRACE_EVENT("late");
  app.pump();
  EXPECT_TRUE(app.crashes().breadcrumbs().empty());
  EXPECT_TRUE(app.host().requestsNamed("/Sentry.SetLastPDFDocumentURL").empty());
  // Contexts are state, not events, so the failed file is still entered while the reporter is off.
  EXPECT_EQ(app.crashes().scope().contexts["_Custom"], ui::Json::parse(R"({"Failed Files": ["/bad.pdf"]})"));
  // Enabled later: nothing of the disabled time was kept for it.
  app.crashes().enabled = true;
  TRACE_EVENT("later");
  EXPECT_THAT(crumbs(), ElementsAre("/later"));
}

TEST_F(TracerTest, FileContexts) {
  // Successes and failures are added in turn to show that each list keeps its own order.
  tracer().addSuccessfulFile("/a.pdf");
  tracer().addFailedFile("/c.pdf");
  tracer().addSuccessfulFile("/b.pdf");
  tracer().setContexts("tabs", 2);
  const ui::Json expected =
      ui::Json::parse(R"({"Successful Files": ["/a.pdf", "/b.pdf"], "Failed Files": ["/c.pdf"], "tabs": 2})");
  EXPECT_EQ(tracer().customContexts(), expected);
  EXPECT_EQ(app.crashes().scope().contexts["_Custom"], expected);
}

TEST_F(TracerTest, TheHostHearsOfEachNewLastDocument) {
  // Four calls make two messages: the empty URL equals the initial value, and the second "/a.pdf"
  // repeats the last one. Going back to empty is a change and is sent.
  tracer().setLastPDFDocumentURL("");
  tracer().setLastPDFDocumentURL("/a.pdf");
  tracer().setLastPDFDocumentURL("/a.pdf");
  tracer().setLastPDFDocumentURL("");
  app.pump();
  auto sent = app.host().requestsNamed("/Sentry.SetLastPDFDocumentURL");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["url"], ui::Json("/a.pdf"));
  EXPECT_EQ(sent[1]["url"], ui::Json(""));
  EXPECT_EQ(tracer().lastPDFDocumentURL(), "");
}

TEST_F(TracerTest, TheFirstRunIsRecordedOnce) {
  tracer().start();
  app.pump();
  EXPECT_TRUE(tracer().isNewUser());
  EXPECT_THAT(crumbs(), ElementsAre("/session_start", "/account/open_first_time"));
  const ui::Json stamp = app.host().config["traces"]["appOpenedFirstTime"];
  ASSERT_TRUE(stamp.isString());
  EXPECT_TRUE(isLocalTimeText(stamp.asString())) << stamp.asString();

  // The next instance (another window) finds the record.
  testing::TestInstance second;
  // Copying the config hands the first window's record to the second instance, which otherwise has
  // a host of its own.
  second.host().config = app.host().config;
  WindowChannel channel(second.host().moduleMessenger());
  second.state().windowChannel = &channel;
  // tracer() now belongs to the second instance, which is why isNewUser() can turn false below.
  tracer().start();
  second.pump();
  EXPECT_FALSE(tracer().isNewUser());
  EXPECT_EQ(second.host().config["traces"]["appOpenedFirstTime"], stamp);
  EXPECT_TRUE(second.host().requestsNamed("/Config.Update").empty());
  // The channel is a local declared after the instance and is destroyed before it, so the pointer
  // is cleared first.
  second.state().windowChannel = nullptr;
}

}  // namespace
}  // namespace vellora
