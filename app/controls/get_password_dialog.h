// The prompt for the password of one protected file: the file's location, an obscured field and
// OK and Cancel; it can say that the last password was wrong.
#pragma once

#include <optional>
#include <string>

#include "toolkit/base/future.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct GetPasswordDialogProps {
  std::string path;
  bool invalid = false;  // shows the invalid-password line
  ui::Key key;
};

class GetPasswordDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 480;
  static constexpr double kHeight = 280;
  static constexpr double kFieldWidth = 240;
  static constexpr ui::Color kLabelColor{0xFF616161};
  static constexpr ui::Color kInvalidColor{0xFFF44336};

  explicit GetPasswordDialog(GetPasswordDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const GetPasswordDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;

  // Shows the dialog over `context`'s navigator: the entered text (possibly empty), none when
  // cancelled. A click outside does not close it.
  static ui::Future<std::optional<std::string>> show(GetPasswordDialogProps props, const ui::BuildContext& context);

  // The password field, the invalid line and the two buttons, found by these keys.
  static const ui::Key fieldKey;
  static const ui::Key invalidKey;
  static const ui::Key cancelKey;
  static const ui::Key okKey;
};

}  // namespace vellora
