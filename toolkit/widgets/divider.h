// A thin line between groups of content: horizontal across the width (Divider) or vertical across
// the height (VerticalDivider), centred in its extent, with insets at the start and end (which
// swap in right-to-left text for a horizontal one).
#pragma once

#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace ui {

struct DividerProps {
  double extent = 16;  // the height of a horizontal divider, the width of a vertical one
  double thickness = 1;
  double indent = 0;     // before the line: at the start, or the top
  double endIndent = 0;  // after it
  Color color = Color(0x1F000000);
  Key key;
};
WidgetRef Divider(DividerProps props = {});
WidgetRef VerticalDivider(DividerProps props = {});

}  // namespace ui
