// The About dialog: the application's name, its version and its maker, whose name, web address and
// home page are build settings (left out of the dialog while empty).
#pragma once

#include <string>

#include "toolkit/widgets/framework.h"

namespace vellora {

struct AboutAppDialogFacts {
  std::string version;
  std::string makerName;
  std::string makerWebAddress;
  std::string makerHomePage;

  // The build's settings and the running application's version.
  static AboutAppDialogFacts current();
};

class AboutAppDialog final : public ui::StatelessWidget {
public:
  static constexpr double kWidth = 320;
  static constexpr double kHeight = 290;

  explicit AboutAppDialog(AboutAppDialogFacts facts = AboutAppDialogFacts::current(), ui::Key key = {})
      : StatelessWidget(std::move(key)), facts(std::move(facts)) {}
  const AboutAppDialogFacts facts;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

// Shows the dialog over the window without moving the keyboard focus into it.
void showAboutAppDialog();

}  // namespace vellora
