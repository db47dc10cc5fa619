// The editor's client of the platform's text input while an engine form text field has the
// focus: keyboard layouts, dead keys and input methods (their candidates placed at the field)
// work, and what the input commits goes to the editor, which sends it to the engine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/geometry.h"
#include "toolkit/services/text_input.h"

namespace vellora {

class DummyTextBox : public ui::TextInputClient {
public:
  explicit DummyTextBox(std::function<void(const std::string& text)> onCharInput);
  ~DummyTextBox() override;

  void openInputConnection();
  void closeInputConnection();
  // Window coordinates; a rectangle with a NaN coordinate is kept but not passed on.
  void updateTextInputRect(const Rect& rect);

  bool isOpen() const { return _connection && _connection->attached(); }
  const Rect& inputRect() const { return _inputRect; }
  const ui::TextEditingValue& value() const { return _value; }

  // The text that turns `before` into `after` when `after` only adds it (UTF-16 code units).
  static std::optional<std::u16string> insertedText(const std::u16string& before, const std::u16string& after);

  // ui::TextInputClient
  ui::TextEditingValue currentTextEditingValue() const override { return _value; }
  void updateEditingValue(const ui::TextEditingValue& value) override;
  void updateEditingValueWithDeltas(const std::vector<ui::TextEditingDelta>& deltas) override;
  void performAction(ui::TextInputAction) override {}
  void connectionClosed() override;

private:
  std::function<void(const std::string&)> _onCharInput;
  std::unique_ptr<ui::TextInputConnection> _connection;
  Rect _inputRect;
  ui::TextEditingValue _value;
  std::optional<std::u16string> _pendingComposed;
};

}  // namespace vellora
