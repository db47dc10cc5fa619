// The home tab: a tab showing one of the home modes (the Home view or a whole-file tool).
#pragma once

#include "app/home/home_mode.h"
#include "app/tabs/tab_data.h"

namespace vellora {

class MyIntent;

class HomeTab final : public TabData {
public:
  // In the first mode (the Home view) when none is given.
  explicit HomeTab(std::optional<HomeMode> mode = std::nullopt);
  // The mode of the intent's class, else the first.
  static std::shared_ptr<HomeTab> withIntent(const MyIntent& intent);
  // The mode named by "mode", else the first.
  static std::shared_ptr<HomeTab> fromJSON(const ui::Json& map);

  const HomeMode& activeMode() const { return _activeMode; }
  void setActiveMode(const HomeMode& mode);
  // Nothing changes when no mode belongs to the intent's class.
  void switchModeWithIntent(const MyIntent& intent);
  void switchModeWithIndex(int index);

  ui::Json props() override;
  std::string title() const override { return _activeMode.label(); }
  std::string type() const override { return "home"; }
  ui::WidgetRef contents() override;
  std::string toString() const override { return TabData::toString() + " " + _activeMode.toString(); }

private:
  HomeMode _activeMode;
};

}  // namespace vellora
