// A small round colour swatch that can be pressed and shows a check mark when chosen; the colour
// palettes are rows of them.
#pragma once

#include <functional>

#include "toolkit/painting/box_decoration.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct LightButtonProps {
  ui::BoxShape shape = ui::BoxShape::circle;
  double size = 16;                                     // the swatch's diameter
  ui::EdgeInsets padding = ui::EdgeInsets::all(8);      // space around the swatch
  ui::Color color;
  bool selected = false;
  std::function<void()> onPressed;  // none: the button is disabled
  ui::Key key;
};

ui::WidgetRef LightButton(LightButtonProps props);

}  // namespace vellora
