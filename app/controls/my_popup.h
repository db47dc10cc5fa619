// Popups anchored below a control (the colour and thickness pads of the floating bars, the mode
// bars' drop-downs): a route named "popup/" + a name that unfolds from its top centre on the
// overlay theme and closes on a click outside it.
#pragma once

#include <optional>
#include <string>

#include "toolkit/base/future.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/navigator.h"

namespace vellora {

enum class UIPopupPositionAlignment { bottomCenter };
std::string toString(UIPopupPositionAlignment alignment);

// Where a popup of `child` size goes in `space` for an anchor rectangle: centred 1 below it, kept 4
// from the left and 8 from the right edge, above it when it would pass the bottom.
ui::Offset popupPosition(ui::Size space, ui::Rect anchor, ui::Size child);

class MyPopup {
public:
  static constexpr ui::Duration kUnfoldDuration = std::chrono::milliseconds(200);
  static constexpr ui::Duration kReplayDelay = std::chrono::milliseconds(50);

  // Completes once the popup has closed. With `captureTapRect` (window coordinates) the presses
  // and releases made while it is open, inside that rectangle, are handed back to the window
  // 50 ms after it closes: a click on a neighbour of the anchor that closed the popup also
  // reaches that neighbour.
  static ui::Future<void> popup(ui::WidgetBuilder builder, const ui::BuildContext& anchor, std::string name,
                                std::optional<ui::Rect> captureTapRect = std::nullopt);
};

}  // namespace vellora
