// A new password typed twice: the password field, the verification field and a live message that
// says whether they match. The dialog that embeds it owns the controller and reads the password
// and the match from it.
#pragma once

#include <functional>
#include <optional>

#include "toolkit/painting/color.h"
#include "toolkit/painting/edge_insets.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class SetPasswordController {
public:
  // `running` tells whether the owner is busy (the fields are disabled then); `onChanged` runs
  // after every edit of either field.
  SetPasswordController(std::function<bool()> running, std::function<void()> onChanged)
      : _running(std::move(running)), _onChanged(std::move(onChanged)) {}
  SetPasswordController(const SetPasswordController&) = delete;
  SetPasswordController& operator=(const SetPasswordController&) = delete;

  // The first field: the new password.
  ui::TextEditingController controller;
  // Both fields hold the same text and it is not empty.
  bool matched = false;

  bool running() const { return _running && _running(); }
  void changed() const {
    if (_onChanged) _onChanged();
  }
  // Clears both fields; does nothing while no view is shown.
  void reset() const {
    if (_reset) _reset();
  }

private:
  friend class SetPasswordWidgetState;
  std::function<bool()> _running;
  std::function<void()> _onChanged;
  std::function<void()> _reset;  // installed by the view while it is shown
};

struct SetPasswordWidgetProps {
  SetPasswordController* controller = nullptr;  // required; not owned
  ui::EdgeInsets padding;
  std::optional<ui::Color> backgroundColor;  // the theme's dark primary colour when unset
  std::optional<ui::Color> borderColor;      // grey 300 when unset
  ui::Key key;
};

class SetPasswordWidget final : public ui::StatefulWidget {
public:
  static constexpr double kLabelWidth = 68;
  static constexpr double kLabelSize = 13;
  static constexpr double kGap = 8;
  static constexpr double kRadius = 8;
  static constexpr ui::Color kBorderColor{0xFFE0E0E0};
  static constexpr ui::Color kMatchColor{0xFF81C784};           // green 300
  static constexpr ui::Color kMatchRunningColor{0xFFC8E6C9};    // green 100
  static constexpr ui::Color kNoMatchColor{0xFFE57373};         // red 300
  static constexpr ui::Color kNoMatchRunningColor{0xFFFFCDD2};  // red 100

  explicit SetPasswordWidget(SetPasswordWidgetProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const SetPasswordWidgetProps props;
  std::unique_ptr<ui::StateBase> createState() const override;

  // The fields and the message line, found by these keys.
  static const ui::Key passwordFieldKey;
  static const ui::Key verifyFieldKey;
  static const ui::Key messageKey;
};

}  // namespace vellora
