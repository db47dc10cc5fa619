/*
 * Checks the system facts, the extended file attributes and the history of opened files against a
 * fake host. The tests talk to the host through the fixture's window channel, then compare both
 * the returned values and the requests the host received. History is fed in two ways, by events on
 * a fake tab model's stream and by direct calls.
 */
#include "app/system/system.h"

#include <gtest/gtest.h>

#include "app/history/history_manager.h"
#include "app/tests/support/fake_tab_model.h"
#include "app/tests/support/window_channel_fixture.h"

namespace vellora {
namespace {

class SystemTest : public testing::WindowChannelTest {};

TEST_F(SystemTest, SetupReadsTheFactsOnce) {
  // The facts can't be read before setup, and a second setup further down throws the same error.
  EXPECT_THROW(system().appVersion(), ui::StateError);
  system().setup(ui::Json::parse(R"({"productIdentifier": 3, "appVersion": "1.0"})"), *channel);
  EXPECT_FALSE(system().isNonSandboxed());
  // The number 3 is of the wrong type for this fact, which then reads as empty text instead of
  // failing the setup.
  EXPECT_EQ(system().productIdentifier(), "");
  EXPECT_EQ(system().appVersion(), "1.0");
  EXPECT_THROW(system().setup(ui::Json::object(), *channel), ui::StateError);
}

TEST_F(SystemTest, ExtendedAttributes) {
  system().setup(ui::Json::object(), *channel);
  // A path of spaces gives no value and sends the host no request.
  EXPECT_FALSE(app.await(system().getXAttr("  ", "k")));
  EXPECT_TRUE(app.host().received.empty());
  app.host().on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
  // An empty value counts as present; the reply without "value" below gives no value at all.
  EXPECT_EQ(app.await(system().getXAttr("/a.pdf", System::kViewportAttribute)), "");
  app.host().on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object(); });
  EXPECT_FALSE(app.await(system().getXAttr("/a.pdf", "k")));
  app.await(system().setXAttr("/a.pdf", "{\"zoom\":1}"));
  auto set = app.host().requestsNamed("/File.SetXAttr").at(0);
  // No key was passed to setXAttr, so this is its default.
  EXPECT_EQ(set["key"], ui::Json("vellora.mac.viewport"));
  EXPECT_EQ(set["value"], ui::Json("{\"zoom\":1}"));
}

class HistoryTest : public testing::WindowChannelTest {
protected:
  // `history` keeps a pointer to `tabs`, so `tabs` is declared first and destroyed last.
  HistoryTest() : tabs(TabModelCallbacks{}, ui::Json::array()), history(*channel, &tabs) {}
  testing::FakeTabModel tabs;
  HistoryManager history;
};

TEST_F(HistoryTest, ItemsFromJson) {
  EXPECT_TRUE(HistoryItem::fromJSON(ui::Json::parse(R"({"url": "/a.pdf", "visitedAt": 0})")));
  EXPECT_FALSE(HistoryItem::fromJSON(ui::Json::parse(R"({"url": "/a.pdf", "visitedAt": 0.5})")));
  EXPECT_FALSE(HistoryItem::fromJSON(ui::Json::parse(R"({"url": "/a.pdf", "visitedAt": "0"})")));
  EXPECT_FALSE(HistoryItem::fromJSON(ui::Json::parse(R"({"visitedAt": 0})")));
  // One event for each rejected entry above: the fractional time, the time given as text and the
  // missing url.
  EXPECT_EQ(app.crashes().events.size(), 3u);
  EXPECT_EQ(HistoryItem{"/docs/a.pdf"}.name(), "a.pdf");
  EXPECT_EQ(HistoryItem{"/docs/folder/"}.name(), "folder");
}

TEST_F(HistoryTest, OpeningAFileMovesItToTheFront) {
  tabs.stream.add({"insert", {"/a.pdf", "", "/b.pdf"}});
  tabs.stream.add({"delete", {"/c.pdf"}});
  tabs.stream.add({"insert", {"/a.pdf"}});
  app.pump();
  // The first insert puts a, then b in front; the delete adds nothing; the last insert moves a
  // back to the front. The empty path is skipped, leaving three adds: a, b, a.
  EXPECT_EQ(history.items(), (std::vector<HistoryItem>{{"/a.pdf"}, {"/b.pdf"}}));
  EXPECT_EQ(app.host().requestsNamed("/History.Add").size(), 3u);
}

TEST_F(HistoryTest, LoadOnceWithoutRepeatsAndConcurrentReads) {
  app.host().on("/History.Load", [](const ui::Json&) {
    // The last two entries are malformed, one by its url and one by not being an object, and are
    // dropped without failing the load.
    return ui::Json::parse(R"({"items": [{"url": "/x.pdf", "visitedAt": 0}, {"url": "/a.pdf", "visitedAt": 0},
        {"url": 5, "visitedAt": 0}, 7]})");
  });
  history.add("/a.pdf");
  auto first = history.all();
  auto second = history.all();
  auto* items = app.await(first);
  app.await(second);
  // The file added before the load stays in front and its loaded copy is left out. Both reads
  // share a single load request.
  EXPECT_EQ(*items, (std::vector<HistoryItem>{{"/a.pdf"}, {"/x.pdf"}}));
  EXPECT_EQ(app.host().requestsNamed("/History.Load").size(), 1u);
  history.clear();
  EXPECT_TRUE(app.await(history.all())->empty());
  app.pump();
  EXPECT_EQ(app.host().requestsNamed("/History.Load").size(), 1u);
  EXPECT_EQ(app.host().requestsNamed("/History.Clear").size(), 1u);
}

}  // namespace
}  // namespace vellora
