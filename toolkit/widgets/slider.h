// A slider: a value from 0 to 1 along a track, set by clicking or dragging on it (reported as it
// moves, and once more when the drag or click ends) or with the arrow keys while focused. In
// right-to-left text 0 is at the right.
#pragma once

#include <functional>

#include "toolkit/painting/color.h"
#include "toolkit/widgets/control_detector.h"

namespace ui {

struct SliderProps {
  double value = 0;  // 0..1; outside values are shown clamped
  std::function<void(double)> onChanged;     // none: disabled
  std::function<void(double)> onChangeEnd;   // the value when a drag, a click or a key is done
  double keyStep = 0.1;                      // what an arrow key moves
  double trackHeight = 3;
  double thumbRadius = 7;
  Color activeColor = Color(0xff1a73e8);     // the thumb and the track before it
  Color inactiveColor = Color(0x3d1a73e8);   // the track after it
  FocusNode* focusNode = nullptr;
  bool autofocus = false;
  Key key;
};

class Slider final : public StatefulWidget {
public:
  explicit Slider(SliderProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const SliderProps props;
  std::unique_ptr<StateBase> createState() const override;
  static constexpr double kHeight = 32;
};

}  // namespace ui
