// The application's one-line field for passwords: a rounded box 32 high in the field colours that
// shows every character as "•", bordered only in the light appearance.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/painting/color.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct PasswordTextFieldProps {
  bool enabled = true;  // the active look; a disabled field cannot be edited
  std::optional<ui::Color> borderColor;  // the theme's field border colour when unset
  ui::FocusNode* focusNode = nullptr;    // not owned
  std::optional<double> width;
  std::string hintText;
  ui::TextEditingController* controller = nullptr;  // not owned
  std::function<void(const std::string& text)> onSubmitted;  // Return
  std::function<void(const std::string& text)> onChanged;
  ui::Key key;
};

class PasswordTextField final : public ui::StatelessWidget {
public:
  static constexpr double kHeight = 32;
  static constexpr double kRadius = 4;
  static constexpr double kHintSize = 14;

  explicit PasswordTextField(PasswordTextFieldProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const PasswordTextFieldProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

}  // namespace vellora
