// The view options button and its menu: the zoom of the selected document (a percentage field
// with step buttons, fixed levels and the fitting modes), one or two pages side by side, the
// title bar switch and the colour theme.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/controls/my_popup_menu.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class TopBand;
class Workspace;

// The whole percentage a zoom shows: zoom × 100 cut toward zero, after rounding away the
// binary fraction noise (0.29 shows 29, not 28).
int zoomPercent(double zoom);
// One step of the minus (0.9) or plus (1.1) button from `percent`: 100 -> 90 -> 81 -> 72 and
// 100 -> 110 -> 121 -> 133.
int zoomStepPercent(int percent, double factor);
// The whole number a typed percentage holds (spaces around it allowed); none for anything else.
std::optional<int> parsePercent(const std::string& text);

class ViewOptionsButton final : public ui::StatefulWidget {
public:
  explicit ViewOptionsButton(TopBand& band, ui::Key key = {}) : StatefulWidget(std::move(key)), band(band) {}
  TopBand& band;
  std::unique_ptr<ui::StateBase> createState() const override;

  static constexpr double kZoomRowWidth = 250;
  static constexpr double kZoomRowHeight = 40;
  // The menu's entries for `workspace` as it is now; built when the menu opens.
  static std::vector<MyPopupMenuEntryRef> menuEntries(const std::shared_ptr<Workspace>& workspace);
};

// The zoom row of the menu: minus, the percentage field and plus.
class ZoomTurningWidget final : public MyPopupMenuEntry {
public:
  explicit ZoomTurningWidget(std::shared_ptr<Workspace> workspace, ui::Key key = {})
      : MyPopupMenuEntry(std::move(key)), workspace(std::move(workspace)) {}
  const std::shared_ptr<Workspace> workspace;
  double height() const override { return ViewOptionsButton::kZoomRowHeight; }
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
