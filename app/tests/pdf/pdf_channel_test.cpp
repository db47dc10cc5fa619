// The engine connection's channel and parameters: request numbering, the log tag, the display
// fields, and which replies count as success.
#include <gtest/gtest.h>

#include "app/pdf/pdf_channel.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::EditorTest;
using testing::FakeEngine;

// The seeded 2147483646 is the last number handed out before the wrap: the first send carries it
// and the second carries 1, so neither 2147483647 nor 0 appears as an id.
TEST_F(EditorTest, RequestNumbersWrapAfterTheLargestToOne) {
  Editor& editor = makeEditor();
  load(editor);
  editor.channel()->setNextRequestNumberForTesting(2147483646);
  app.await(editor.channel()->send(ui::Json::object({{"_name", "/Paint.Invalidate"}})));
  app.await(editor.channel()->send(ui::Json::object({{"_name", "/Paint.Invalidate"}})));
  app.pump();
  const auto sent = engine.requests("/Paint.Invalidate");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["_id"], ui::Json(2147483646));
  EXPECT_EQ(sent[1]["_id"], ui::Json(1));
}

// The engine gives no reply here, and the sender must see an empty message rather than an error.
// The loop turns every recorded crash event into a test failure that names it, so an empty answer
// reported as a fault would show up with its type and text.
TEST_F(EditorTest, TheHostsEmptyImmediateAnswerIsNoAnswerAndNoFailure) {
  Editor& editor = makeEditor();
  load(editor);
  const NativeMessage answer = app.await(editor.channel()->send(ui::Json::object({{"_name", "/Paint.Invalidate"}})));
  EXPECT_TRUE(answer.isEmpty());
  for (const auto& e : app.crashes().events) ADD_FAILURE() << e.exceptionType << ": " << e.message;
}

TEST_F(EditorTest, ConnectionParametersForAFileAndForANewDocument) {
  Editor& onFile = makeEditor("/docs/a.pdf");
  load(onFile);
  // Comparing the whole object also catches an extra or missing key. A file without a password
  // still sends the key, with an empty string.
  EXPECT_EQ(engine.last().params,
            ui::Json::parse(R"({"isDark": false, "backgroundColor": "ffe0e0e0", "pageBorderColor": "ffbdbdbd",
                                "grayScaleShift": "14", "url": "/docs/a.pdf", "password": ""})"));

  const ui::Json inputs = ui::Json::parse(R"([{"format": "text", "data": "hello"}])");
  // The fixture's vector takes ownership, so the editor outlives this statement and can be loaded
  // and inspected below.
  editors.push_back(std::make_unique<Editor>(DocumentInitialParams::newDocument(inputs),
                                             std::make_shared<UndoManager>(nullptr, nullptr, nullptr)));
  load(*editors.back());
  const ui::Json& params = engine.last().params;
  EXPECT_EQ(params["newDocumentInput"], inputs);
  // A new document must leave these keys out altogether; an empty value would not pass.
  EXPECT_FALSE(params.contains("url"));
  EXPECT_FALSE(params.contains("password"));
  EXPECT_EQ(engine.last().channel, "//conn#" + std::to_string(editors.back()->connectionId()));
}

TEST_F(EditorTest, DarkWindowsOpenWithTheDarkDisplayFields) {
  // The brightness is set before the editor is made, so the connection parameters must pick it up
  // from the window.
  win().brightness().setValue(ui::Brightness::dark);
  Editor& editor = makeEditor();
  load(editor);
  EXPECT_EQ(engine.last().params["isDark"], ui::Json(true));
  EXPECT_EQ(engine.last().params["backgroundColor"], ui::Json("ff424242"));
  EXPECT_EQ(engine.last().params["pageBorderColor"], ui::Json("ff000000"));
  EXPECT_EQ(engine.last().params["grayScaleShift"], ui::Json("14"));
}

TEST_F(EditorTest, TheLogTagIsTheFileNameCutToTwentyCharacters) {
  struct Case {
    std::string path, tag;
  } cases[] = {
      {"/d/abcdefghijklmnopqrstuvwxyz0123.pdf", "abcdefghijklmnopqrst"},
      {"/d/twenty-characters!.pdf", "twenty-characters!"},
      {"/d/报告报告报告报告报告报告报告报告报告报告报告.pdf", "报告报告报告报告报告报告报告报告报告报告"},
  };
  // The extension is dropped and the rest is cut by characters, not bytes: the Chinese name keeps
  // twenty characters, which are sixty bytes in UTF-8. The second name has only eighteen and stays
  // whole.
  for (const Case& c : cases) {
    Editor& editor = makeEditor(c.path);
    EXPECT_EQ(editor.tag(), c.tag) << c.path;
    load(editor);
    EXPECT_EQ(editor.channel()->logName(), c.tag + "/" + std::to_string(editor.connectionId()));
  }
}

TEST_F(EditorTest, UnknownEventsReachEveryListenerInOrder) {
  Editor& editor = makeEditor();
  load(editor);
  std::vector<std::string> heard;
  // Each listener registers under its own address, and both append to one vector, so the result
  // also proves they run in registration order.
  editor.channel()->addListener(&heard, [&](const NativeMessage& m) { heard.push_back("a:" + m.name()); });
  editor.channel()->addListener(&app, [&](const NativeMessage& m) { heard.push_back("b:" + m.name()); });
  emit(ui::Json::object({{"_name", "/Something.New"}}));
  EXPECT_EQ(heard, (std::vector<std::string>{"a:/Something.New", "b:/Something.New"}));
  // An event the editor does not know must not move its load phase forward.
  EXPECT_EQ(editor.phase(), EditorLoadPhase::loading);
}

// A missing "_success" counts as success as long as the reply is not empty. When the key is
// present it must be the boolean true, so the string "yes" fails.
TEST(ReplySucceeded, OnlyARealAnswerWithoutAFailureCounts) {
  struct Case {
    const char* reply;
    bool success;
  } cases[] = {
      {R"({})", false},  // a closed channel's answer
      {R"({"_name": "RE:/Document.Save", "_to": 3})", true},
      {R"({"_name": "RE:/Document.Save", "_to": 3, "_success": true})", true},
      {R"({"_name": "RE:/Document.Save", "_to": 3, "_success": false, "_error": "disk"})", false},
      {R"({"_name": "RE:/Document.Save", "_to": 3, "_success": "yes"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(replySucceeded(NativeMessage(ui::Json::parse(c.reply))), c.success) << c.reply;
}

// The dumped text is compared, so the order of the keys is checked along with their values.
TEST(BrightnessParams, LightAndDark) {
  EXPECT_EQ(brightnessParams(false).dump(),
            R"({"isDark":false,"backgroundColor":"ffe0e0e0","pageBorderColor":"ffbdbdbd","grayScaleShift":"14"})");
  EXPECT_EQ(brightnessParams(true).dump(),
            R"({"isDark":true,"backgroundColor":"ff424242","pageBorderColor":"ff000000","grayScaleShift":"14"})");
}

}  // namespace
}  // namespace vellora
