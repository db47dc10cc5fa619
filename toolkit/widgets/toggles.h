// Controls that hold a choice: a switch, a check box and a radio button. Each reacts to a click and
// to Enter or Space while focused, moves its mark with a short animation (the thumb slides, the
// check draws itself, the dot grows), shows an overlay around the mark while hovered, focused or
// pressed, and greys out without a callback.
#pragma once

#include <functional>

#include "toolkit/painting/color.h"
#include "toolkit/widgets/control_detector.h"

namespace ui {

struct ToggleColors {
  Color active = Color(0xff1a73e8);
  Color inactive = Color(0xff757575);  // an unchecked box's border, an unselected ring, an off track
  Color check = Colors::white;         // the check mark, the switch's thumb
  Color overlay = Color(0x1f1a73e8);   // around the mark while hovered or focused; stronger pressed
};

// A switch or a check box.
struct ToggleProps {
  bool value = false;
  std::function<void(bool)> onChanged;  // none: disabled
  ToggleColors colors;
  FocusNode* focusNode = nullptr;
  bool autofocus = false;
  Key key;
};
WidgetRef Switch(ToggleProps props);
WidgetRef Checkbox(ToggleProps props);

// One choice of a group: selected when `value` is the group's value; choosing it reports `value`.
template <class T>
struct RadioProps {
  T value{};
  T groupValue{};
  std::function<void(const T&)> onChanged;  // none: disabled
  ToggleColors colors;
  FocusNode* focusNode = nullptr;
  bool autofocus = false;
  Key key;
};

struct RadioMarkProps {
  bool selected = false;
  std::function<void()> onSelected;  // none: disabled
  ToggleColors colors;
  FocusNode* focusNode = nullptr;
  bool autofocus = false;
  Key key;
};
WidgetRef RadioMark(RadioMarkProps props);

template <class T>
WidgetRef Radio(RadioProps<T> p) {
  std::function<void()> select;
  if (p.onChanged) select = [onChanged = p.onChanged, value = p.value] { onChanged(value); };
  return RadioMark({.selected = p.value == p.groupValue, .onSelected = std::move(select), .colors = p.colors,
                    .focusNode = p.focusNode, .autofocus = p.autofocus, .key = std::move(p.key)});
}

// Toggle sizes, for layouts around them.
inline constexpr Size kSwitchSize{40, 24};
inline constexpr Size kCheckboxSize{24, 24};
inline constexpr Size kRadioSize{24, 24};

}  // namespace ui
