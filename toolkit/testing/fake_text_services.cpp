/*
 * Plays the host for tests by answering clipboard reads and input method calls through the
 * instance's loop. What the client sends is logged in order, and questions about visibility or
 * editing state are answered by searching that log from its end. Calls to the client are posted
 * and the loop is run until idle before the sender returns.
 */
#include "toolkit/testing/fake_text_services.h"

#include "toolkit/services/text_input_protocol.h"

namespace ui {

FakeClipboard::FakeClipboard(Instance& instance) : _instance(instance), _attachment(this, &instance) {}

Future<std::optional<std::string>> FakeClipboard::getText() {
  ++reads;
  // Answers in a later turn, as the host does.
  Completer<std::optional<std::string>> done;
  // The contents are copied now, so a setText before that turn does not change this answer.
  _instance.loop().post([done, text = contents] { done.complete(text); });
  return done.future();
}

Future<bool> FakeClipboard::hasText() {
  Completer<bool> done;
  // An empty string counts as no text, just like contents that were never set.
  _instance.loop().post([done, has = contents && !contents->empty()] { done.complete(has); });
  return done.future();
}

TestTextInput::TestTextInput(Instance& instance)
    : _instance(instance), _input([this](const Json& call) { _calls.push_back(call); }), _attachment(&_input, &instance) {}

// The pointer leads into the log, so use it before another call is recorded, which may move the
// entries.
const Json* TestTextInput::last(const std::string& method) const {
  for (auto it = _calls.rbegin(); it != _calls.rend(); ++it) {
    if ((*it)["method"].stringOr("") == method) return &*it;
  }
  return nullptr;
}

bool TestTextInput::isVisible() const {
  for (auto it = _calls.rbegin(); it != _calls.rend(); ++it) {
    const std::string method = (*it)["method"].stringOr("");
    // The newest of the four calls decides and others are skipped. The client is still checked
    // because a connection closed by the host leaves no call in the log.
    if (method == textinput::kShow) return hasClient();
    if (method == textinput::kHide || method == textinput::kClearClient || method == textinput::kSetClient) return false;
  }
  return false;
}

std::optional<TextEditingValue> TestTextInput::editingState() const {
  const Json* state = last(textinput::kSetEditingState);
  return state ? textinput::decodeValue(*state) : std::nullopt;
}

void TestTextInput::deliver(const char* method, Json args) {
  args.set("method", method);
  // Addressed to the client of this moment. With none attached the id is 0 and handleCall drops
  // the call.
  args.set("client", _input.currentClientId());
  _instance.loop().post([this, call = std::move(args)] { _input.handleCall(call); });
  _instance.loop().runUntilIdle();
}

void TestTextInput::updateEditingValue(const TextEditingValue& value) {
  deliver(textinput::kUpdateEditingState, textinput::encodeValue(value));
}

// If the old texts do not follow from the client's text, the client gets no update and a new
// setEditingState appears in the log.
void TestTextInput::sendDeltas(const std::vector<TextEditingDelta>& deltas) {
  deliver(textinput::kUpdateEditingStateWithDeltas, Json::object({{"deltas", textinput::encodeDeltas(deltas)}}));
}

void TestTextInput::performAction(TextInputAction action) {
  deliver(textinput::kPerformAction, Json::object({{"action", textInputActionName(action)}}));
}

void TestTextInput::closeConnection() { deliver(textinput::kOnConnectionClosed, Json::object()); }

}  // namespace ui
