// The title bar the module draws in the window's title area: room for the window's buttons, the
// sidebar toggle, the view options, the Annotate and Edit mode buttons, the tools menu, the
// new-tab button while the tab bar is hidden and the search field; its free space moves the
// window.
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

class TopBand;

class Titlebar final : public ui::StatefulWidget {
public:
  static constexpr double kHeight = 52;
  static constexpr double kTrafficLightsWidth = 72;  // room for the window buttons at the leading edge
  static constexpr double kFullScreenInset = 4;
  // Room for the desktop's window buttons at the trailing edge (minimise, maximise, close).
  static constexpr double kWindowButtonsWidth = 110;
  static constexpr double kSearchWidth = 82;
  static constexpr double kWideSearchWidth = 200;
  static constexpr const char* kClearSearchHistory = "__CLEAR_SEARCH_HISTORY__";

  explicit Titlebar(TopBand& band, ui::Key key = {}) : StatefulWidget(std::move(key)), band(band) {}
  TopBand& band;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
