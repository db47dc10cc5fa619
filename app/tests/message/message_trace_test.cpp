/*
 * Checks the recorder that logs a window's messages to one file per name in the messages folder.
 * It decides whether to record at the first window notification after the preferences are loaded,
 * and keeps that decision when the preference changes later. Entries reach the disk from a timer
 * on the test loop, so the tests advance the loop before they look at a file.
 */
#include "app/message/message_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/message/channel.h"
#include "app/prefs/prefs.h"
#include "app/tests/support/window_channel_fixture.h"

namespace vellora {
namespace {

using ::testing::HasSubstr;

class MessageTraceTest : public testing::WindowChannelTest {
protected:
  // A file that does not exist reads as an empty string, so a missing log shows up as a failed
  // text match.
  std::string readLog(const std::string& name) {
    std::ifstream in(app.directory / "messages" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  ui::ChangeNotifier window;
};

TEST_F(MessageTraceTest, RecordsAWindowsTrafficWhenOnAtStart) {
  auto& trace = app.state().messageTrace();
  trace.attach(window);
  window.notifyListeners();  // before init: no decision yet
  EXPECT_FALSE(trace.enabled());
  prefs().init("", ui::Json::object({{"recordMessages", true}}));
  window.notifyListeners();
  ASSERT_TRUE(trace.enabled());
  app.await(channel->send(ui::Json::object({{"_name", "/Window.Zoom"}, {"password", "pw"}})));
  app.host().sendEvent(ui::Json::object({{"_name", "/Window.OnResized"}}));
  app.pump();
  app.loop().advance(std::chrono::seconds(1));
  const std::string log = readLog("window.log");
  EXPECT_THAT(log, HasSubstr("[SEND]\t{\"_name\":\"/Window.Zoom\""));
  EXPECT_THAT(log, HasSubstr("[SEND/RESP] {}"));
  EXPECT_THAT(log, HasSubstr("[RECV]\t{\"_name\":\"/Window.OnResized\"}"));
  EXPECT_THAT(log, HasSubstr("\n#0"));  // the sender's call stack
  // The quotes limit the search to the JSON value, as the log also holds call stack text.
  EXPECT_EQ(log.find("\"pw\""), std::string::npos);
  // Later flushes append.
  app.await(channel->send(ui::Json::object({{"_name", "/Window.Zoom"}})));
  app.loop().advance(std::chrono::seconds(1));
  const std::string longer = readLog("window.log");
  // The earlier text must still be the beginning of the file, which rules out a flush that
  // overwrites it.
  EXPECT_TRUE(longer.starts_with(log));
  EXPECT_GT(longer.size(), log.size());
}

TEST_F(MessageTraceTest, ARecorderGoneBeforeItsLoopFlushesNoMore) {
  auto trace = std::make_unique<MessageTrace>();
  trace->recordMessages = app.state().messageTrace().recordMessages;  // the module's preference
  trace->attach(window);
  prefs().init("", ui::Json::object({{"recordMessages", true}}));
  window.notifyListeners();
  ASSERT_TRUE(trace->enabled());
  trace->onRecv("gone", "{}");
  // Destroyed with an entry still waiting, before the loop has advanced to a flush.
  trace.reset();
  app.loop().advance(std::chrono::seconds(2));  // a live timer would flush through a dead recorder
  EXPECT_FALSE(std::filesystem::exists(app.directory / "messages" / "gone.log"));
}

TEST_F(MessageTraceTest, TurningItOnLaterRecordsNothing) {
  auto& trace = app.state().messageTrace();
  trace.attach(window);
  prefs().init("", ui::Json::object());
  window.notifyListeners();
  // Set after the notification above has already settled the decision as off, so the next one must
  // not reopen it.
  prefs().storage().set("recordMessages", true);
  window.notifyListeners();
  EXPECT_FALSE(trace.enabled());
  app.await(channel->send(ui::Json::object({{"_name", "/Window.Zoom"}})));
  app.loop().advance(std::chrono::seconds(2));
  EXPECT_FALSE(std::filesystem::exists(app.directory / "messages"));
}

// Slashes become underscores, and a name that starts with a dot gets an underscore in front:
// "../../etc/x" turns into ".._.._etc_x" and then "_.._.._etc_x". An empty name becomes a lone
// underscore, so the file still has a stem.
TEST(MessageTraceFileNames, StayInsideTheFolder) {
  EXPECT_EQ(MessageTrace::fileNameFor("window"), "window.log");
  EXPECT_EQ(MessageTrace::fileNameFor("Processor/3"), "Processor_3.log");
  EXPECT_EQ(MessageTrace::fileNameFor("../../etc/x"), "_.._.._etc_x.log");
  EXPECT_EQ(MessageTrace::fileNameFor(""), "_.log");
}

}  // namespace
}  // namespace vellora
