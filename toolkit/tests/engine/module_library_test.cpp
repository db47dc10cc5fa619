/*
 * Loads module libraries by path into engines and checks that two engines sharing one library
 * still answer under their own names, and that an unusable library makes run() throw. Handlers are
 * set before run(), so a message the module sends while starting finds a listener. pumpAll then
 * turns the host's loop and both instance loops until no message or reply is left.
 */
#include <gtest/gtest.h>

#include "toolkit/engine/engine.h"
#include "toolkit/tests/engine/support/fake_embedder_host.h"

namespace ui {
namespace {

using testing::FakeEmbedderHost;
using testing::pumpAll;

EngineOptions libraryOptions(std::string name, std::string path) {
  return EngineOptions{.name = std::move(name), .modulePath = std::move(path), .clock = std::make_shared<VirtualClock>()};
}

TEST(ModuleLibraryTest, EachEngineRunsItsOwnInstanceOfTheLoadedModule) {
  FakeEmbedderHost host;
  Engine first(host, libraryOptions("first", SAMPLE_MODULE_PATH));
  Engine second(host, libraryOptions("second", SAMPLE_MODULE_PATH));
  std::vector<std::string> heard;
  // Both handlers append to the same list, so it shows the order of the two starts as well as
  // their texts.
  for (Engine* engine : {&first, &second}) {
    engine->messenger().setMessageHandler("//window", [&](std::optional<Bytes> message, BinaryReply reply) {
      heard.push_back(toText(*message));
      reply(toBytes("{}"));
    });
  }
  first.run();
  second.run();
  pumpAll(host, {&first, &second});
  EXPECT_EQ(heard, (std::vector<std::string>{"started first", "started second"}));

  std::vector<std::string> replies;
  // The module builds its reply from the name of the instance it runs in, so state shared between
  // the engines would show up as a wrong prefix.
  first.messenger().send("//window", toBytes("ping"), [&](std::optional<Bytes> r) { replies.push_back(toText(*r)); });
  second.messenger().send("//window", toBytes("pong"), [&](std::optional<Bytes> r) { replies.push_back(toText(*r)); });
  pumpAll(host, {&first, &second});
  EXPECT_EQ(replies, (std::vector<std::string>{"first got ping", "second got pong"}));
}

TEST(ModuleLibraryTest, AModuleThatCannotBeLoadedIsAnError) {
  FakeEmbedderHost host;
  Engine missing(host, libraryOptions("missing", "/nonexistent/libApp.so"));
  try {
    missing.run();
    FAIL() << "expected an EngineError";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/libApp.so"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(missing.isRunning());

  // The maths library exists and can be loaded, but it has no module entry, so this takes a
  // different path to failure than the missing file above.
  Engine noEntry(host, libraryOptions("no entry", "libm.so.6"));
  EXPECT_THROW(noEntry.run(), EngineError);
  EXPECT_FALSE(noEntry.isRunning());
}

}  // namespace
}  // namespace ui
