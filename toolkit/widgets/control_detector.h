// What every standard control shares: it follows the mouse (hover, press), takes the focus, and
// activates on a click or on Enter or Space while focused (and through ActivateIntent); it builds
// its look from those states. A disabled control does none of this and looks disabled.
#pragma once

#include <functional>

#include "toolkit/gestures/tap.h"
#include "toolkit/services/mouse_cursor.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/framework.h"

namespace ui {

struct ControlStates {
  bool hovered = false;
  bool pressed = false;
  bool focused = false;
  bool disabled = false;
  bool operator==(const ControlStates&) const = default;
};

struct ControlDetectorProps {
  bool enabled = true;
  FocusNode* focusNode = nullptr;  // not owned; the detector keeps its own when none
  bool autofocus = false;
  bool canRequestFocus = true;  // false: works by pointer only, never takes the keyboard focus
  MouseCursor cursor = SystemMouseCursors::click;
  // A click, or Enter or Space while focused.
  std::function<void()> onActivate;
  // Where a press began, in the control's coordinates (a ripple's centre).
  std::function<void(Offset localPosition)> onPressDown;
  // Keys other than the activating ones while focused (a slider's arrows).
  FocusKeyHandler onKeyEvent;
  std::function<WidgetRef(BuildContext&, const ControlStates&)> builder;
  Key key;
};

class ControlDetector final : public StatefulWidget {
public:
  explicit ControlDetector(ControlDetectorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ControlDetectorProps props;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace ui
