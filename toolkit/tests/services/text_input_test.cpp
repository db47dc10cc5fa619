/*
 * Drives TextInput from both of its sides. What a client does through its connection comes out as
 * JSON calls collected in a list, while calls from the host are built by hand and passed to
 * handleCall, which forwards them to the attached client. Host calls carry a client id that has to
 * match the current attachment, so they are built after attach. The last test needs no connection
 * and checks that deltas survive their trip through JSON text.
 */
#include "toolkit/services/text_input.h"

#include <gtest/gtest.h>

#include "toolkit/base/instance.h"
#include "toolkit/services/text_input_protocol.h"

namespace ui {
namespace {

// Stands in for a text field: it keeps the value that edits produce and records actions and
// closings for the tests to compare.
class RecordingClient : public TextInputClient {
public:
  TextEditingValue value;
  std::vector<TextInputAction> actions;
  int closed = 0;
  TextEditingValue currentTextEditingValue() const override { return value; }
  void updateEditingValue(const TextEditingValue& v) override { value = v; }
  // Each delta applies to the result of the one before it, so the order matters. One that does not
  // fit throws before the assignment, and the value stays as the previous delta left it.
  void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) override {
    for (const auto& d : deltas) value = d.apply(value);
  }
  void performAction(TextInputAction action) override { actions.push_back(action); }
  void connectionClosed() override { ++closed; }
};

// Members are destroyed in reverse order, so sent is declared before input, whose callback writes
// to it, and instance before the scope that refers to it.
struct TextInputFixture : ::testing::Test {
  Instance instance{std::make_shared<VirtualClock>()};
  Instance::Scope scope{instance};
  std::vector<Json> sent;
  TextInput input{[this](const Json& call) { sent.push_back(call); }};
  RecordingClient client;

  TextInputFixture() { instance.attach<TextInput>(&input); }
  // This body runs before the members are destroyed, so the instance lets go of input while it
  // still exists.
  ~TextInputFixture() override { instance.attach<TextInput>(nullptr); }

  // Puts the method and the client id into the same flat object as the arguments. The id is read
  // when the call is built, so a call made before an attach would carry the earlier id.
  Json call(const char* method, Json args = Json::object()) {
    args.set("method", method);
    args.set("client", input.currentClientId());
    return args;
  }
};

TEST_F(TextInputFixture, ClientTellsTheHostAboutItself) {
  EXPECT_EQ(TextInput::maybeOf(), &input);
  // Attaching already sends the first message, with the configuration in it, which is why the
  // editing state is found at index 1.
  auto connection = input.attach(client, {.inputType = TextInputType::multiline, .obscureText = true,
                                          .inputAction = TextInputAction::newline});
  connection->setEditingState({u"ab", {0, 2}, {}});
  connection->setEditableSizeAndTransform({200, 30}, Matrix4::translation(10, 20));
  connection->setCaretRect(Rect::fromLTWH(4, 2, 1, 16));
  connection->setComposingRect(Rect::fromLTWH(0, 2, 12, 16));
  connection->show();
  // Dropping the connection detaches the client and sends the seventh message, the clear.
  connection.reset();
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[0]["method"].asString(), textinput::kSetClient);
  EXPECT_EQ(sent[0]["inputType"].asString(), "multiline");
  EXPECT_TRUE(sent[0]["obscureText"].asBool());
  EXPECT_EQ(sent[0]["inputAction"].asString(), "newline");
  EXPECT_EQ(sent[1]["text"].asString(), "ab");
  EXPECT_EQ(sent[1]["selectionExtent"].asInt(), 2);
  EXPECT_EQ(sent[2]["transform"][12].asDouble(), 10);  // column-major: the translation is last
  EXPECT_EQ(sent[2]["transform"][13].asDouble(), 20);
  EXPECT_EQ(sent[3]["height"].asDouble(), 16);
  EXPECT_EQ(sent[4]["method"].asString(), textinput::kSetComposingRect);
  EXPECT_EQ(sent[5]["method"].asString(), textinput::kShow);
  EXPECT_EQ(sent[6]["method"].asString(), textinput::kClearClient);
  EXPECT_EQ(input.currentClient(), nullptr);
}

TEST_F(TextInputFixture, HostEditsReachTheClient) {
  auto connection = input.attach(client, {});
  client.value = {u"ab", TextSelection::collapsed(1), {}};
  auto preedit = TextEditingDelta::insertion(u"ab", 1, u"\u306B", TextSelection::collapsed(2), {1, 2});
  // The commit is made for the text that the preedit leaves behind, a kana between a and b. It
  // carries no composing range, so applying it also ends the composition.
  auto commit = TextEditingDelta::replacement(u"a\u306Bb", {1, 2}, u"\u65E5", TextSelection::collapsed(2));
  input.handleCall(call(textinput::kUpdateEditingStateWithDeltas,
                        Json::object({{"deltas", textinput::encodeDeltas({preedit, commit})}})));
  EXPECT_EQ(client.value.text, u"a\u65E5b");
  EXPECT_FALSE(client.value.composing.isValid());
  input.handleCall(call(textinput::kPerformAction, Json::object({{"action", "done"}})));
  // This call replaces the whole value, with no need to match the text the client held before.
  input.handleCall(call(textinput::kUpdateEditingState, textinput::encodeValue({u"xyz", {0, 3}, {}})));
  EXPECT_EQ(client.value.text, u"xyz");
  EXPECT_EQ(client.actions, std::vector<TextInputAction>{TextInputAction::done});
  input.handleCall(call(textinput::kOnConnectionClosed));
  EXPECT_EQ(client.closed, 1);
  // A close from the host detaches the connection even though the test still holds it.
  EXPECT_FALSE(connection->attached());
}

TEST_F(TextInputFixture, StaleOrMalformedCallsChangeNothing) {
  auto connection = input.attach(client, {});
  client.value = {u"abc", TextSelection::collapsed(3), {}};
  // Drops the message sent by attach, so the count of one below covers just the reply to the stale
  // delta.
  sent.clear();
  // Made for an older text: refused, and the client's state goes back to the host.
  auto stale = TextEditingDelta::insertion(u"ab", 2, u"x", TextSelection::collapsed(3));
  input.handleCall(call(textinput::kUpdateEditingStateWithDeltas, Json::object({{"deltas", textinput::encodeDeltas({stale})}})));
  EXPECT_EQ(client.value.text, u"abc");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"].asString(), textinput::kSetEditingState);
  EXPECT_EQ(sent[0]["text"].asString(), "abc");

  // In turn: an offset of 9 in a text of three units, a range that ends before it starts, and a
  // string where a list of deltas belongs.
  const Json bad[] = {
      Json::object({{"deltas", Json::array({Json::object({{"oldText", "abc"}, {"deltaText", "x"}, {"deltaStart", 9}, {"deltaEnd", 9}})})}}),
      Json::object({{"deltas", Json::array({Json::object({{"oldText", "abc"}, {"deltaText", ""}, {"deltaStart", 2}, {"deltaEnd", 1}})})}}),
      Json::object({{"deltas", "nonsense"}}),
  };
  for (const auto& args : bad) input.handleCall(call(textinput::kUpdateEditingStateWithDeltas, args));
  // A selection at 7 does not fit a text of two units. The update is refused as a whole, so the
  // text does not become ab either.
  input.handleCall(call(textinput::kUpdateEditingState, Json::object({{"text", "ab"}, {"selectionBase", 7}, {"selectionExtent", 7}})));
  // Another client's call.
  Json other = call(textinput::kUpdateEditingState, textinput::encodeValue({u"zzz", {}, {}}));
  other.set("client", input.currentClientId() + 1);
  input.handleCall(other);
  EXPECT_EQ(client.value.text, u"abc");
}

TEST_F(TextInputFixture, ANewClientReplacesTheOld) {
  RecordingClient second;
  auto first = input.attach(client, {});
  // Attaching the second client detaches the first, whose connection object lives on but no longer
  // counts as attached.
  auto next = input.attach(second, {});
  EXPECT_FALSE(first->attached());
  EXPECT_TRUE(next->attached());
  sent.clear();
  first.reset();  // closing a detached connection sends nothing
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(input.currentClient(), &second);
}

TEST(TextInputProtocolTest, DeltasRoundTrip) {
  const TextEditingDelta deltas[] = {
      TextEditingDelta::insertion(u"ab", 1, u"\U0001F600", TextSelection::collapsed(3), {1, 3}),
      TextEditingDelta::deletion(u"abc", {0, 2}, TextSelection::collapsed(0)),
      TextEditingDelta::replacement(u"abc", {1, 2}, u"XY", {1, 3}),
      TextEditingDelta::nonText(u"abc", {0, 3}, {0, 1}),
  };
  for (const auto& d : deltas) {
    // Going through dump and parse tests the written JSON as well as the object, including the
    // emoji's surrogate pair and deltas without a composing range.
    auto back = textinput::decodeDelta(Json::parse(textinput::encodeDelta(d).dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, d);
  }
}

}  // namespace
}  // namespace ui
