// Tells the host the module's menus of the menu bar in the window's language, once the root view
// has its texts and again whenever the language changes.
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

class ApplicationMenus final : public ui::StatefulWidget {
public:
  explicit ApplicationMenus(ui::WidgetRef child) : child(std::move(child)) {}
  const ui::WidgetRef child;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
