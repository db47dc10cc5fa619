/*
 * Remembers the last cursor of each device and passes a request on only when it differs.
 */
#include "toolkit/services/mouse_cursor.h"

namespace ui {

void MouseCursorManager::setCursor(int device, const MouseCursor& requested) {
  MouseCursor cursor = requested.isDefer() ? SystemMouseCursors::basic : requested;
  auto it = _current.find(device);
  // A device's first request goes through even for the basic cursor.
  if (it != _current.end() && it->second == cursor) return;
  _current[device] = cursor;
  if (activate) activate(cursor.kind());
}

MouseCursor MouseCursorManager::currentCursor(int device) const {
  auto it = _current.find(device);
  return it == _current.end() ? SystemMouseCursors::basic : it->second;
}

}  // namespace ui
