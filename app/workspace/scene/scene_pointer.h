// The scene player's hand: one synthetic mouse that moves, clicks and drags through the toolkit's
// own hit testing, eased the way a person moves, and the fake cursor that shows where it is. One
// per window, shared by every scene run in it.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "toolkit/animation/curves.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/base/instance.h"
#include "toolkit/gestures/pointer_data.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {

using ui::Offset;

// Where a click showed, and when (the pointer's clock).
struct SceneRing {
  Offset position;
  ui::Duration time;
};

namespace scene_curves {
// Moves: ease-in-out cubic. Drags: ease-in-out sine. Click rings: ease-out.
const ui::Curve& move();
const ui::Curve& drag();
const ui::Curve& ring();
}  // namespace scene_curves

// The point `distance` along the polyline `path`: interpolated within a segment, a zero-length
// segment's end, the last point past the end. `path` must not be empty.
Offset pointAlongPath(const std::vector<Offset>& path, double distance);
double pathLength(const std::vector<Offset>& path);

class ScenePointer : public ui::InstanceData {
public:
  static constexpr int kDevice = 77;
  static constexpr ui::Duration kStep = std::chrono::milliseconds(16);
  static constexpr ui::Duration kRingLife = std::chrono::milliseconds(420);

  // The running window's.
  static ScenePointer& current();

  // The stopwatch every event is stamped with, started on first use.
  ui::Duration elapsed();
  Offset position() const { return _pos; }
  bool pressed() const { return _pressed; }
  int presses() const { return _presses; }
  const std::vector<SceneRing>& rings() const { return _rings; }
  bool cursorShown() const { return _cursor != nullptr; }

  void hover(Offset p);
  void press();
  void release();
  void setPos(Offset p);
  // Real: a press held 80 ms; otherwise only a ring. Then 120 ms.
  ui::Future<void> click(bool real = true);
  ui::Future<void> tapAt(Offset p);
  ui::Future<void> moveTo(Offset target, int ms);
  ui::Future<void> drag(std::vector<Offset> path, int ms, int holdMs);
  // Hovers at `p` and puts the cursor on top of the window's overlay (above any dialog open now).
  void showCursor(Offset p);

  // Every event on its way into the window (tests watch the stream here).
  std::function<void(const ui::PointerData&)> observer;
  // Tells the cursor to repaint.
  ui::ChangeNotifier& changes() { return _changes; }

private:
  static ui::Future<void> click(ScenePointer* self, bool real);
  // Calls `frame` with t (0..1 of `ms`) on each step, the last with 1.
  static ui::Future<void> animate(int ms, std::function<void(double t)> frame);
  static ui::Future<void> moveTo(ScenePointer* self, Offset target, int ms);
  static ui::Future<void> drag(ScenePointer* self, std::vector<Offset> path, int ms, int holdMs);
  void send(ui::PointerChange change, Offset p, int buttons);
  void ring();
  ui::OverlayState* rootOverlay() const;

  std::optional<ui::Duration> _clockStart;
  Offset _pos;
  std::vector<SceneRing> _rings;
  int _presses = 0;
  bool _added = false;
  bool _pressed = false;
  ui::OverlayEntryRef _cursor;
  ui::ChangeNotifier _changes;
};

}  // namespace vellora
