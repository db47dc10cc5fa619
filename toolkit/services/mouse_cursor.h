// Mouse cursors by name. The names are the CSS cursor names the host shows ("default", "pointer",
// "text" ...); a region may also defer to what lies below it.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace ui {

class MouseCursor {
public:
  MouseCursor() = default;
  explicit MouseCursor(std::string kind) : _kind(std::move(kind)) {}
  // No opinion: the next region down, or the basic arrow, decides.
  static MouseCursor defer() { return MouseCursor(); }
  bool isDefer() const { return _kind.empty(); }
  const std::string& kind() const { return _kind; }
  bool operator==(const MouseCursor&) const = default;

private:
  std::string _kind;
};

namespace SystemMouseCursors {
inline const MouseCursor none{"none"};
inline const MouseCursor basic{"default"};
inline const MouseCursor click{"pointer"};
inline const MouseCursor text{"text"};
inline const MouseCursor verticalText{"vertical-text"};
inline const MouseCursor forbidden{"not-allowed"};
inline const MouseCursor wait{"wait"};
inline const MouseCursor progress{"progress"};
inline const MouseCursor help{"help"};
inline const MouseCursor contextMenu{"context-menu"};
inline const MouseCursor precise{"crosshair"};
inline const MouseCursor move{"move"};
inline const MouseCursor grab{"grab"};
inline const MouseCursor grabbing{"grabbing"};
inline const MouseCursor copy{"copy"};
inline const MouseCursor alias{"alias"};
inline const MouseCursor allScroll{"all-scroll"};
inline const MouseCursor zoomIn{"zoom-in"};
inline const MouseCursor zoomOut{"zoom-out"};
inline const MouseCursor resizeColumn{"col-resize"};
inline const MouseCursor resizeRow{"row-resize"};
inline const MouseCursor resizeLeftRight{"ew-resize"};
inline const MouseCursor resizeUpDown{"ns-resize"};
inline const MouseCursor resizeUpLeftDownRight{"nwse-resize"};
inline const MouseCursor resizeUpRightDownLeft{"nesw-resize"};
inline const MouseCursor resizeUp{"n-resize"};
inline const MouseCursor resizeDown{"s-resize"};
inline const MouseCursor resizeLeft{"w-resize"};
inline const MouseCursor resizeRight{"e-resize"};
}  // namespace SystemMouseCursors

// Sends the cursor of each mouse to the host, only when it changes. `activate` carries the
// request (to the engine's cursor channel; tests record it).
class MouseCursorManager {
public:
  std::function<void(const std::string& kind)> activate;

  void setCursor(int device, const MouseCursor& cursor);
  void removeDevice(int device) { _current.erase(device); }
  MouseCursor currentCursor(int device) const;

private:
  std::map<int, MouseCursor> _current;
};

}  // namespace ui
