// One entry of the tab strip: the tab's title, a close button while the pointer is over it, and
// a context menu with the tab commands.
#pragma once

#include "app/menu/native_menu.h"
#include "app/tabs/tab_data.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class TabModel;

class TabView final : public ui::StatefulWidget {
public:
  static constexpr double kCloseButtonSize = 24;

  // `duration`: of the colour change (160 ms, zero while the window closes its tabs). `model`: the
  // window's when none is given.
  TabView(TabRef tab, ui::Duration duration, TabModel* model = nullptr, ui::Key key = {})
      : StatefulWidget(std::move(key)), tab(std::move(tab)), duration(duration), model(model) {}
  const TabRef tab;
  const ui::Duration duration;
  TabModel* const model;
  std::unique_ptr<ui::StateBase> createState() const override;

  // The context menu of `tab` (texts in the window's language from `localizations`).
  static NativeMenuData contextMenu(const TabRef& tab, const AppLocalizations* localizations);
};

}  // namespace vellora
