/*
 * Plays a mouse by injecting pointer events into the toolkit. Clicks, moves and drags are
 * coroutines built on press, release and setPos, which send the event and notify listeners such as
 * the visible cursor. They all work on one position and one button state, so each gesture should
 * be awaited before the next starts, and the pointer must outlive those still running. Time comes
 * from the event loop's clock.
 */
#include "app/workspace/scene/scene_pointer.h"

#include <algorithm>
#include <cmath>

#include "app/base/app_context.h"
#include "app/window/application_window.h"
#include "app/workspace/scene/fake_cursor.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/engine/input_injector.h"
#include "toolkit/widgets/element.h"
#include "toolkit/widgets/introspection.h"

namespace vellora {

using namespace std::chrono_literals;

namespace scene_curves {
const ui::Curve& move() {
  static const ui::Curve curve = ui::Cubic(0.645, 0.045, 0.355, 1.0);
  return curve;
}
const ui::Curve& drag() {
  static const ui::Curve curve = ui::Cubic(0.445, 0.05, 0.55, 0.95);
  return curve;
}
const ui::Curve& ring() {
  static const ui::Curve curve = ui::Cubic(0.0, 0.0, 0.58, 1.0);
  return curve;
}
}  // namespace scene_curves

namespace {

// How far into a movement of `ms` the loop is after `elapsed`, 0..1; a movement of no time is done.
double progress(ui::Duration elapsed, int ms) {
  if (ms <= 0) return 1;
  // Durations count microseconds: 8000 elapsed in a movement of 16 ms gives 0.5.
  return std::clamp(double(elapsed.count()) / (double(ms) * 1000.0), 0.0, 1.0);
}

ui::Duration loopNow() { return ui::EventLoop::require().now(); }

}  // namespace

double pathLength(const std::vector<Offset>& path) {
  double length = 0;
  for (std::size_t i = 1; i < path.size(); ++i) length += (path[i] - path[i - 1]).distance();
  return length;
}

// Needs at least one point. On (0,0), (10,0), (10,10) a distance of 15 uses up the first segment
// and lands halfway along the second, at (10,5); a distance beyond the end gives the last point.
Offset pointAlongPath(const std::vector<Offset>& path, double distance) {
  double walked = 0;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const double segment = (path[i] - path[i - 1]).distance();
    if (walked + segment >= distance) {
      if (segment <= 0) return path[i];
      const double f = std::max(0.0, distance - walked) / segment;
      return path[i - 1] + (path[i] - path[i - 1]) * f;
    }
    walked += segment;
  }
  return path.back();
}

ScenePointer& ScenePointer::current() { return appContext().extension<ScenePointer>(); }

// The stopwatch starts at the first call, which returns zero.
ui::Duration ScenePointer::elapsed() {
  const ui::Duration now = loopNow();
  if (!_clockStart) _clockStart = now;
  return now - *_clockStart;
}

void ScenePointer::send(ui::PointerChange change, Offset p, int buttons) {
  // The injector stamps an event of time zero with the loop's time: the first event of the
  // stopwatch is one microsecond in.
  const ui::PointerData data{.change = change,
                             .kind = ui::PointerDeviceKind::mouse,
                             .device = kDevice,
                             .timeStamp = std::max(elapsed(), ui::Duration{1}),
                             .x = p.dx,
                             .y = p.dy,
                             .buttons = buttons};
  if (observer) observer(data);
  ui::InputInjector(kDevice).pointer(data);
}

void ScenePointer::hover(Offset p) {
  // The device is announced once, before its first hover.
  if (!_added) {
    _added = true;
    send(ui::PointerChange::add, p, 0);
  }
  send(ui::PointerChange::hover, p, 0);
}

void ScenePointer::ring() {
  _rings.push_back({_pos, elapsed()});
  _changes.notifyListeners();
}

// Presses wherever the pointer stands, so callers bring it into place first, as tapAt and drag do.
void ScenePointer::press() {
  _pressed = true;
  // The toolkit numbers the press itself; this counts them.
  ++_presses;
  send(ui::PointerChange::down, _pos, ui::kPrimaryButton);
  ring();
}

void ScenePointer::release() {
  _pressed = false;
  send(ui::PointerChange::up, _pos, 0);
  _changes.notifyListeners();
}

void ScenePointer::setPos(Offset p) {
  // With the button down the same step is sent as a drag movement, otherwise as a hover.
  if (_pressed) {
    send(ui::PointerChange::move, p, ui::kPrimaryButton);
  } else {
    hover(p);
  }
  _pos = p;
  _changes.notifyListeners();
}

ui::Future<void> ScenePointer::click(bool real) { return click(this, real); }

ui::Future<void> ScenePointer::click(ScenePointer* self, bool real) {
  // A click that isn't real only shows the ring and sends no event; it takes 120 ms, a real one
  // 200 ms.
  if (real) {
    self->press();
    co_await ui::delay(80ms);
    self->release();
  } else {
    self->ring();
  }
  co_await ui::delay(120ms);
}

ui::Future<void> ScenePointer::tapAt(Offset p) {
  setPos(p);
  return click(true);
}

ui::Future<void> ScenePointer::moveTo(Offset target, int ms) { return moveTo(this, target, ms); }

ui::Future<void> ScenePointer::animate(int ms, std::function<void(double t)> frame) {
  const ui::Duration begin = loopNow();
  const ui::Duration total = std::chrono::milliseconds(std::max(0, ms));
  for (;;) {
    // Steps keep to the movement's own 16 ms grid (a late one skips what it missed), and the last
    // comes when the time is up, so that a movement ends when its time does.
    const ui::Duration elapsed = loopNow() - begin;
    // With 16 ms steps, 20 ms into a 50 ms movement the next frame is due at 32, so it waits 12
    // ms; the step after 48 is cut short to 50.
    if (elapsed < total) co_await ui::delay(std::min((elapsed / kStep + 1) * kStep, total) - elapsed);
    const double t = progress(loopNow() - begin, ms);
    // Called at least once and last with t = 1, so a movement of no time still reaches its target.
    frame(t);
    if (t >= 1) break;
  }
}

ui::Future<void> ScenePointer::moveTo(ScenePointer* self, Offset target, int ms) {
  const Offset start = self->_pos;
  co_await animate(ms, [self, start, target](double t) {
    self->setPos(start + (target - start) * scene_curves::move().transform(t));
  });
  // A visible cursor is taken out and inserted again in the current root overlay.
  if (self->_cursor) self->showCursor(self->_pos);
}

ui::Future<void> ScenePointer::drag(std::vector<Offset> path, int ms, int holdMs) {
  return drag(this, std::move(path), ms, holdMs);
}

ui::Future<void> ScenePointer::drag(ScenePointer* self, std::vector<Offset> path, int ms, int holdMs) {
  if (path.empty()) co_return;
  co_await self->moveTo(path.front(), 250);
  self->press();
  co_await ui::delay(std::chrono::milliseconds(std::max(0, holdMs)));
  const double length = pathLength(path);
  // A path of one point, or of equal points, has no length: the stroke becomes a single frame and
  // the drag amounts to a press, the hold and a release.
  const int strokeMs = length > 0 ? ms : 0;
  co_await animate(strokeMs, [self, &path, length](double t) {
    self->setPos(pointAlongPath(path, length * scene_curves::drag().transform(t)));
  });
  co_await ui::delay(60ms);
  self->release();
  co_await ui::delay(150ms);
}

// Gives null when no overlay is found; showCursor then inserts nothing.
ui::OverlayState* ScenePointer::rootOverlay() const {
  if (win().isContextReady()) return &win().overlay();
  // A window without the application's root view (a test's tree): its outermost overlay.
  ui::Element* root = ui::windowRootElement();
  if (!root) return nullptr;
  const std::vector<ui::Element*> overlays =
      ui::findViews(*root, [](const ui::Element& e) { return dynamic_cast<ui::OverlayState*>(e.stateOrNull()); });
  return overlays.empty() ? nullptr : dynamic_cast<ui::OverlayState*>(overlays.front()->stateOrNull());
}

void ScenePointer::showCursor(Offset p) {
  hover(p);
  _pos = p;
  _changes.notifyListeners();
  if (_cursor) {
    _cursor->remove();
  } else {
    // The entry is created once and reused later; its builder refers to this pointer, which
    // therefore has to outlive it.
    _cursor = ui::OverlayEntry::create(
        {.builder = [this](ui::BuildContext&) { return ui::make<FakeCursor>(*this); }, .ignorePointer = true});
  }
  if (ui::OverlayState* overlay = rootOverlay()) overlay->insert(_cursor);
}

}  // namespace vellora
