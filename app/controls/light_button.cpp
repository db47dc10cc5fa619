/*
 * Composes a colour swatch from toolkit widgets; being a plain function it keeps no state, so
 * `selected` comes from the caller on each build.
 */
#include "app/controls/light_button.h"

#include "app/theme/svg_icon.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {

ui::WidgetRef LightButton(LightButtonProps p) {
  // An empty callback changes the cursor here; the look of the swatch stays the same.
  const bool enabled = static_cast<bool>(p.onPressed);
  ui::WidgetRef swatch = ui::Container({
      .decoration = ui::BoxDecoration{.color = p.color, .shape = p.shape},
      .width = p.size,
      .height = p.size,
      .child = p.selected ? ui::Center({.child = std::make_shared<const SVGIcon>(SVGIconProps{
                                            .name = "check-1", .color = ui::Colors::white, .size = 8})})
                          : nullptr,
  });
  // The padding lies inside the opaque detector and so takes presses too: by default 8 + 16 + 8
  // gives a 32 wide target.
  return ui::MouseRegion({
      .cursor = enabled ? ui::SystemMouseCursors::click : ui::MouseCursor::defer(),
      .child = ui::GestureDetector({.onTap = p.onPressed,
                                    .behavior = ui::HitTestBehavior::opaque,
                                    .child = ui::Padding({.padding = p.padding, .child = std::move(swatch)})}),
      .key = p.key,
  });
}

}  // namespace vellora
