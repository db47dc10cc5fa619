// One window's input, beside its widgets binding: pointer dispatch and gestures, mouse tracking
// and cursors, the keyboard and the focus tree. Each part attaches itself to the running instance,
// so that widgets find them. The engine's binding (or a tester) feeds it the host's input.
#pragma once

#include "toolkit/gestures/binding.h"
#include "toolkit/rendering/mouse_tracker.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_manager.h"

namespace ui {

class InputBinding {
public:
  explicit InputBinding(WidgetsBinding& widgets);
  ~InputBinding();
  InputBinding(const InputBinding&) = delete;
  InputBinding& operator=(const InputBinding&) = delete;

  GestureBinding& gestures() { return _gestures; }
  HardwareKeyboard& keyboard() { return _keyboard; }
  MouseCursorManager& cursors() { return _cursors; }
  MouseTracker& mouseTracker() { return _mouseTracker; }
  FocusManager& focusManager() { return _focus; }

  void handlePointerData(const PointerData& data) { _gestures.handlePointerData(data); }
  // True when the window used the key; otherwise it is the host's.
  bool handleKeyData(const KeyEventData& data) { return _keyboard.handleKeyData(data); }

private:
  void watchFrames();

  WidgetsBinding& _widgets;
  GestureBinding _gestures;
  HardwareKeyboard _keyboard;
  MouseCursorManager _cursors;
  MouseTracker _mouseTracker{_gestures, _cursors};
  FocusManager _focus{&_keyboard};
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ui
