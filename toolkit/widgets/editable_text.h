// An editable text: keeps its value in a TextEditingController, takes keys through its focus node
// (Linux editing bindings as overridable text intents), the host's input method through a text
// input connection while focused, the mouse for placing the caret and selecting (drag, double
// click: word, triple click: line), and the clipboard for cut, copy and paste. Undo and redo
// follow the text's history. The caret blinks while focused.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/base/change_notifier.h"
#include "toolkit/rendering/editable.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/framework.h"

namespace ui {

// The value of an editable text, shared between the widget and its owner.
class TextEditingController : public ChangeNotifier {
public:
  explicit TextEditingController(const std::string& text = {}) : _value(TextEditingValue::fromUtf8(text)) {}
  explicit TextEditingController(TextEditingValue value) : _value(std::move(value)) {}

  const TextEditingValue& value() const { return _value; }
  // Notifies when the value changes; a selection or composing range that does not fit is fixed.
  void setValue(TextEditingValue value);
  std::string text() const { return _value.textUtf8(); }
  // Replaces the text; the caret goes to its end.
  void setText(const std::string& text) { setValue(TextEditingValue::fromUtf8(text)); }
  TextSelection selection() const { return _value.selection; }
  void setSelection(TextSelection selection);
  void clear() { setValue({}); }

private:
  TextEditingValue _value;
};

struct EditableTextProps {
  TextEditingController* controller = nullptr;  // not owned; the widget keeps its own when none
  FocusNode* focusNode = nullptr;               // not owned; likewise
  TextStyle style;
  TextAlign textAlign = TextAlign::start;
  std::optional<TextDirection> textDirection;  // the subtree's when unset
  std::optional<int> maxLines = 1;  // 1: one line; none: as many as the text needs
  int minLines = 1;
  bool obscureText = false;
  bool autofocus = false;
  bool enabled = true;    // disabled: no focus, no editing
  bool readOnly = false;  // selectable and copyable, not editable
  // What Enter does on one line (and what the input method shows); multiline Enter inserts a line break.
  std::optional<TextInputAction> textInputAction;
  Color cursorColor = Color(0xFF1A73E8);
  Color selectionColor = Color(0x661A73E8);
  Duration cursorBlinkInterval = std::chrono::milliseconds(500);
  // The user changed the text (not the owner through the controller).
  std::function<void(const std::string& text)> onChanged;
  // Enter on one line, or the input method's done action.
  std::function<void(const std::string& text)> onSubmitted;
  // A click that placed the caret (not a drag or a double click).
  std::function<void()> onTap;
  Key key;
};

class EditableTextWidget final : public StatefulWidget {
public:
  explicit EditableTextWidget(EditableTextProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const EditableTextProps props;
  std::unique_ptr<StateBase> createState() const override;
};
WidgetRef EditableText(EditableTextProps props);

}  // namespace ui
