/*
 * Links one editable at a time to the host's input method. Attaching gives the client a fresh id
 * and announces it to the host; the returned connection sends its calls through the TextInput for
 * as long as that id is current. Calls from the host enter through handleCall, which checks the
 * id, decodes the message and passes it to the client. Connections reach the TextInput through a
 * weak pointer to a shared cell, so either may be destroyed first.
 */
#include "toolkit/services/text_input.h"

#include "toolkit/base/instance_attachment.h"
#include "toolkit/services/text_input_protocol.h"

namespace ui {

namespace {

const std::pair<TextInputAction, const char*> kActionNames[] = {
    {TextInputAction::none, "none"},     {TextInputAction::unspecified, "unspecified"},
    {TextInputAction::done, "done"},     {TextInputAction::go, "go"},
    {TextInputAction::search, "search"}, {TextInputAction::send, "send"},
    {TextInputAction::next, "next"},     {TextInputAction::previous, "previous"},
    {TextInputAction::newline, "newline"},
};

Json rectJson(const Rect& r) {
  return Json::object({{"x", r.left}, {"y", r.top}, {"width", r.width()}, {"height", r.height()}});
}

}  // namespace

std::string textInputActionName(TextInputAction action) {
  for (const auto& [a, name] : kActionNames) {
    if (a == action) return name;
  }
  return "unspecified";
}

TextInputAction parseTextInputAction(const std::string& name) {
  for (const auto& [a, n] : kActionNames) {
    if (name == n) return a;
  }
  return TextInputAction::unspecified;
}

TextInputConnection::~TextInputConnection() { close(); }

// Gives null once the TextInput is gone, whether the shared cell has been freed or is still there
// with its pointer cleared.
TextInput* TextInputConnection::input() const {
  auto input = _input.lock();
  return input ? *input : nullptr;
}

// Comparing ids shuts out an older connection: after a second attach, the connection with id 1
// finds the current id is 2, so its calls send nothing and its closing leaves the new client in
// place.
bool TextInputConnection::attached() const {
  TextInput* in = input();
  return in && in->_clientId == _id;
}

void TextInputConnection::send(const char* method, Json args) const {
  if (!attached()) return;
  args.set("method", method);
  input()->send(std::move(args));
}

void TextInputConnection::show() { send(textinput::kShow); }

void TextInputConnection::setEditingState(const TextEditingValue& value) {
  send(textinput::kSetEditingState, textinput::encodeValue(value));
}

void TextInputConnection::setEditableSizeAndTransform(Size size, const Matrix4& transform) {
  // Column by column, as the protocol wants: the element at row 1, column 0 is entry 1, and the
  // one at row 0, column 1 is entry 4.
  Json matrix = Json::array();
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) matrix.push_back(transform(row, col));
  }
  send(textinput::kSetEditableSizeAndTransform,
       Json::object({{"width", size.width}, {"height", size.height}, {"transform", std::move(matrix)}}));
}

void TextInputConnection::setCaretRect(const Rect& rect) { send(textinput::kSetCaretRect, rectJson(rect)); }

void TextInputConnection::setComposingRect(const Rect& rect) { send(textinput::kSetComposingRect, rectJson(rect)); }

void TextInputConnection::close() {
  if (!attached()) return;
  // The message must go before detach, because send drops calls from a connection that is no
  // longer attached. A second close, such as the destructor's after an explicit one, stops at the
  // check above.
  send(textinput::kClearClient);
  input()->detach(_id);
}

TextInput::TextInput(std::function<void(const Json&)> send) : _send(std::move(send)) {}

TextInput::~TextInput() { *_self = nullptr; }

TextInput* TextInput::maybeOf() { return findInRunningInstance<TextInput>(); }

std::unique_ptr<TextInputConnection> TextInput::attach(TextInputClient& client,
                                                       const TextInputConfiguration& configuration) {
  _client = &client;
  // Ids start at 1 and are not reused, so 0 can stand for no client. Client and id are set before
  // the host is told, so that a host answering from within the send finds them in place.
  _clientId = _nextId++;
  send(Json::object({
      {"method", textinput::kSetClient},
      {"client", _clientId},
      {"inputType", configuration.inputType == TextInputType::multiline ? "multiline" : "text"},
      {"obscureText", configuration.obscureText},
      {"inputAction", textInputActionName(configuration.inputAction)},
  }));
  // Built with new because the constructor is private to TextInput and its friends, out of reach
  // of std::make_unique.
  return std::unique_ptr<TextInputConnection>(new TextInputConnection(_self, _clientId));
}

void TextInput::detach(int id) {
  // A connection that has been replaced must not clear its successor.
  if (_clientId != id) return;
  _client = nullptr;
  _clientId = 0;
}

void TextInput::send(Json call) const {
  if (_send) _send(call);
}

void TextInput::handleCall(const Json& call) {
  // A call without an id reads as 0, which matches no attached client.
  if (!call.isObject() || !_client || call["client"].intOr(0) != _clientId) return;
  const std::string method = call["method"].stringOr("");
  TextInputClient& client = *_client;
  if (method == textinput::kUpdateEditingState) {
    if (auto value = textinput::decodeValue(call)) client.updateEditingValue(*value);
  } else if (method == textinput::kUpdateEditingStateWithDeltas) {
    auto deltas = textinput::decodeDeltas(call["deltas"]);
    if (!deltas || deltas->empty()) return;
    // The host edited an older text than ours: it must catch up before its edits mean anything.
    std::u16string text = client.currentTextEditingValue().text;
    // Walks the whole batch before the client sees any of it. Each delta must start from the text
    // the one before it made: if the client has "a", the first must have old text "a", and if that
    // inserts "b" at 1, the next must have "ab". One mismatch refuses the batch and sends the host
    // the client's state.
    for (const auto& d : *deltas) {
      if (d.oldText != text) {
        send([&] {
          Json state = textinput::encodeValue(client.currentTextEditingValue());
          state.set("method", textinput::kSetEditingState);
          return state;
        }());
        return;
      }
      text = d.apply();
    }
    client.updateEditingValueWithDeltas(*deltas);
  } else if (method == textinput::kPerformAction) {
    client.performAction(parseTextInputAction(call["action"].stringOr("")));
  } else if (method == textinput::kOnConnectionClosed) {
    // Cleared before the client is told, so that closing its connection in the callback sends
    // nothing to the host and a new attach made there is not wiped afterwards. The local reference
    // still reaches the client.
    _client = nullptr;
    _clientId = 0;
    client.connectionClosed();
  }
}

}  // namespace ui
