// A text field: an editable text in a bordered box with padding, and a hint shown while it is
// empty. The border takes the focus colour while the field has focus; a disabled field is greyed.
#pragma once

#include "toolkit/widgets/editable_text.h"

namespace ui {

struct TextFieldProps {
  TextEditingController* controller = nullptr;  // not owned; the field keeps its own when none
  FocusNode* focusNode = nullptr;               // not owned
  std::string hintText;
  TextStyle style;
  TextStyle hintStyle;  // over the field's style, greyed
  TextAlign textAlign = TextAlign::start;
  std::optional<TextDirection> textDirection;  // the subtree's when unset
  std::optional<int> maxLines = 1;
  int minLines = 1;
  bool obscureText = false;
  bool autofocus = false;
  bool enabled = true;
  bool readOnly = false;
  std::optional<TextInputAction> textInputAction;
  EdgeInsets padding = EdgeInsets::symmetric(8, 6);
  Color borderColor = Color(0xFFB0B0B0);
  Color focusedBorderColor = Color(0xFF1A73E8);
  Color fillColor = Colors::white;
  double borderRadius = 4;
  std::function<void(const std::string& text)> onChanged;
  std::function<void(const std::string& text)> onSubmitted;
  std::function<void()> onTap;
  Key key;
};

class TextFieldWidget final : public StatefulWidget {
public:
  explicit TextFieldWidget(TextFieldProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const TextFieldProps props;
  std::unique_ptr<StateBase> createState() const override;
};
WidgetRef TextField(TextFieldProps props);

}  // namespace ui
