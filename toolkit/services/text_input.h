// The text input client side of a window: an editable attaches itself as the client of the host's
// input method, tells it its value, where it is and where its caret is, and hears back new values
// or editing deltas, actions (Enter: done, newline, ...) and the end of the connection. The
// TextInput of a window is found through the running instance; it sends its calls through a
// function that the engine (or a test) gives it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/base/json.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/matrix4.h"
#include "toolkit/services/text_editing.h"

namespace ui {

enum class TextInputAction { none, unspecified, done, go, search, send, next, previous, newline };
enum class TextInputType { text, multiline };

std::string textInputActionName(TextInputAction action);
TextInputAction parseTextInputAction(const std::string& name);  // unknown: unspecified

struct TextInputConfiguration {
  TextInputType inputType = TextInputType::text;
  bool obscureText = false;
  TextInputAction inputAction = TextInputAction::done;
};

class TextInputClient {
public:
  virtual ~TextInputClient() = default;
  virtual TextEditingValue currentTextEditingValue() const = 0;
  // The input method replaced the whole value.
  virtual void updateEditingValue(const TextEditingValue& value) = 0;
  // The input method edited the value; each delta applies to the value the previous one made.
  virtual void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) = 0;
  virtual void performAction(TextInputAction action) = 0;
  // The host ended the connection (the input method went away).
  virtual void connectionClosed() = 0;
};

class TextInput;

// A client's link to the input method; closes itself when destroyed.
class TextInputConnection {
public:
  ~TextInputConnection();
  TextInputConnection(const TextInputConnection&) = delete;
  TextInputConnection& operator=(const TextInputConnection&) = delete;

  int id() const { return _id; }
  // Whether this is still the input method's client.
  bool attached() const;
  void show();
  void setEditingState(const TextEditingValue& value);
  void setEditableSizeAndTransform(Size size, const Matrix4& transform);
  // Both in the editable's coordinates.
  void setCaretRect(const Rect& rect);
  void setComposingRect(const Rect& rect);
  void close();

private:
  friend class TextInput;
  TextInputConnection(std::weak_ptr<TextInput*> input, int id) : _input(std::move(input)), _id(id) {}
  TextInput* input() const;
  void send(const char* method, Json args = Json::object()) const;
  std::weak_ptr<TextInput*> _input;
  int _id;
};

class TextInput {
public:
  // `send` carries TextInput.* calls to the host. Whoever makes one attaches it to its instance
  // (Instance::attach<TextInput>) and keeps it longer than the instance.
  explicit TextInput(std::function<void(const Json& call)> send);
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  static TextInput* maybeOf();

  // Makes `client` the input method's client (the previous one is detached, without being told).
  std::unique_ptr<TextInputConnection> attach(TextInputClient& client, const TextInputConfiguration& configuration);
  TextInputClient* currentClient() const { return _client; }
  int currentClientId() const { return _clientId; }

  // A TextInputClient.* call from the host. Calls for a client that is no longer attached, and
  // malformed calls, are dropped.
  void handleCall(const Json& call);

private:
  friend class TextInputConnection;
  void send(Json call) const;
  void detach(int id);

  std::function<void(const Json&)> _send;
  std::shared_ptr<TextInput*> _self = std::make_shared<TextInput*>(this);
  TextInputClient* _client = nullptr;
  int _clientId = 0;
  int _nextId = 1;
};

}  // namespace ui
