// The tab bar: the window's tabs as equal-width entries that can be selected, reordered by dragging
// and closed, then the new-tab button; while the title bar is hidden its left end also holds the
// view options button.
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

class TopBand;

class Tabbar final : public ui::StatefulWidget {
public:
  static constexpr double kMinTabWidth = 100;
  static constexpr double kLeftBarWidth = 120;  // while the title bar is hidden

  explicit Tabbar(TopBand& band, ui::Key key = {}) : StatefulWidget(std::move(key)), band(band) {}
  TopBand& band;
  std::unique_ptr<ui::StateBase> createState() const override;

  // The width of each of `count` tabs in a bar `width` wide whose left bar is `leftBar` wide:
  // an equal share of the list's room, never below 100, in whole units.
  static double tabWidth(double width, double leftBar, int count);
};

}  // namespace vellora
