// A rectangular area that reacts to touch with ink: a ripple that spreads from where it was
// pressed and fades, and overlays while it is hovered, focused or pressed; all cut at its shape and
// painted behind its child. It is a control: Enter and Space activate it while focused.
#pragma once

#include <functional>

#include "toolkit/painting/border_radius.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/control_detector.h"

namespace ui {

struct InkWellProps {
  std::function<void()> onTap;  // none: disabled, no ink
  FocusNode* focusNode = nullptr;
  bool autofocus = false;
  bool canRequestFocus = true;
  MouseCursor cursor = SystemMouseCursors::click;
  BorderRadius borderRadius;
  Color hoverColor = Color(0x0A000000);
  Color focusColor = Color(0x1F000000);
  Color highlightColor = Color(0x14000000);  // while pressed
  Color splashColor = Color(0x29000000);
  WidgetRef child;
  Key key;
};

class InkWell final : public StatefulWidget {
public:
  explicit InkWell(InkWellProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const InkWellProps props;
  std::unique_ptr<StateBase> createState() const override;
};

// The overlay colour of a control in `states`: pressed over focused over hovered; none when
// disabled or idle.
std::optional<Color> controlOverlayColor(const ControlStates& states, Color hover, Color focus, Color pressed);

}  // namespace ui
