// Stand-ins for the host's clipboard and input method in widget tests. Each attaches itself to the
// instance it is given for its lifetime (make it after the tester, so it goes first).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/instance_attachment.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/text_input.h"

namespace ui {

class FakeClipboard : public Clipboard {
public:
  explicit FakeClipboard(Instance& instance);

  Future<std::optional<std::string>> getText() override;
  Future<bool> hasText() override;
  int reads = 0;  // getText calls
  void setText(const std::string& text) override { contents = text; }

  std::optional<std::string> contents;

private:
  Instance& _instance;
  InstanceAttachment<Clipboard> _attachment;  // last: attached once whole, detached first
};

// The host's side of text input: records what the client tells it and sends what an input method
// would, through the same calls the engine delivers.
class TestTextInput {
public:
  explicit TestTextInput(Instance& instance);

  TextInput& textInput() { return _input; }
  const std::vector<Json>& calls() const { return _calls; }
  // The last call named `method`, or null.
  const Json* last(const std::string& method) const;
  bool hasClient() const { return _input.currentClient() != nullptr; }
  // Shown since the client was set, and not hidden or cleared.
  bool isVisible() const;
  // The editing state the client last sent.
  std::optional<TextEditingValue> editingState() const;

  // As an input method: runs the loop so that the client has seen it.
  void updateEditingValue(const TextEditingValue& value);
  void sendDeltas(const std::vector<TextEditingDelta>& deltas);
  void performAction(TextInputAction action);
  void closeConnection();

private:
  void deliver(const char* method, Json args);
  Instance& _instance;
  std::vector<Json> _calls;
  TextInput _input;
  InstanceAttachment<TextInput> _attachment;  // last: attached once whole, detached first
};

}  // namespace ui
