/*
 * Wires three gesture recognizers to handlers that filter and time their events before calling the
 * callbacks in the widget's props. A release starts a timer, and a near press while it runs
 * becomes a double tap, whose flag then mutes the single tap and the long press of that same
 * press. Drag updates are stored and handed on by a second timer, and the end of the drag flushes
 * what is still waiting. Both timers call back into the state, so they must not outlive it.
 */
#include "app/workspace/arena/para/para_selection_gestures.h"

#include "toolkit/base/event_loop.h"
#include "toolkit/gestures/constants.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/widgets/gesture_detector.h"

namespace vellora {

namespace {

class TextSelectionGestureDetectorState final : public ui::State<TextSelectionGestureDetector> {
  ui::EventLoop* _loop = nullptr;
  // An id of 0 means that no timer is running. The handlers test for this, so each callback must
  // zero its id when it fires.
  ui::TimerId _doubleTapTimer = 0;
  std::optional<ui::Offset> _lastTapUpPosition;
  // Set by the second press and cleared by its release or by the end of a long press.
  bool _isDoubleTap = false;
  std::optional<ui::DragStartDetails> _lastDragStart;
  std::optional<ui::DragUpdateDetails> _lastDragUpdate;
  ui::TimerId _dragThrottle = 0;

  const TextSelectionGestureDetectorProps& p() const { return widget().props; }

  void initState() override { _loop = &ui::EventLoop::require(); }

  void dispose() override {
    // The timer callbacks capture this, so one that fired after disposal would reach a destroyed
    // state.
    cancel(_doubleTapTimer);
    cancel(_dragThrottle);
  }

  // Takes the id by reference to zero it, so cancelling twice, or with no timer running, does
  // nothing.
  void cancel(ui::TimerId& timer) {
    if (timer != 0) _loop->cancelTimer(timer);
    timer = 0;
  }

  // --- Taps ---

  void handleTapDown(const ui::TapDownDetails& details) {
    // Runs for the second press of a double tap as well, and before onDoubleTapDown, so a receiver
    // can record the position first.
    if (p().onTapDown) p().onTapDown(details);
    if (_doubleTapTimer != 0 && _lastTapUpPosition &&
        (details.globalPosition - *_lastTapUpPosition).distance() <= TextSelectionGestureDetector::kDoubleTapSlop) {
      if (p().onDoubleTapDown) p().onDoubleTapDown(details);
      // Ending the wait here keeps a third quick press from pairing with this one: three fast taps
      // give a single, a double and a single again.
      cancel(_doubleTapTimer);
      _lastTapUpPosition.reset();
      _isDoubleTap = true;
    }
  }

  void handleTapUp(const ui::TapUpDetails& details) {
    if (!_isDoubleTap) {
      if (p().onSingleTapUp) p().onSingleTapUp(details);
      _lastTapUpPosition = details.globalPosition;
      // A slow or distant second tap may leave the earlier timer running. It is cancelled so that
      // it cannot clear the new position too soon.
      cancel(_doubleTapTimer);
      _doubleTapTimer = _loop->addTimer(TextSelectionGestureDetector::kDoubleTapTimeout, [this] {
        _doubleTapTimer = 0;
        _lastTapUpPosition.reset();
      });
    }
    _isDoubleTap = false;
  }

  void handleTapCancel() {
    if (p().onSingleTapCancel) p().onSingleTapCancel();
  }

  // --- Long presses (touch) ---

  void handleLongPressStart(const ui::LongPressStartDetails& details) {
    // A second press that is held down has already acted as a double tap and must not start a long
    // press too.
    if (!_isDoubleTap && p().onSingleLongTapStart) p().onSingleLongTapStart(details);
  }
  void handleLongPressMoveUpdate(const ui::LongPressMoveUpdateDetails& details) {
    if (!_isDoubleTap && p().onSingleLongTapMoveUpdate) p().onSingleLongTapMoveUpdate(details);
  }
  void handleLongPressEnd(const ui::LongPressEndDetails& details) {
    if (!_isDoubleTap && p().onSingleLongTapEnd) p().onSingleLongTapEnd(details);
    _isDoubleTap = false;
  }

  // --- Mouse drags ---

  void handleDragStart(const ui::DragStartDetails& details) {
    _lastDragStart = details;
    if (p().onDragSelectionStart) p().onDragSelectionStart(details);
  }

  void handleDragUpdate(const ui::DragUpdateDetails& details) {
    _lastDragUpdate = details;
    // The first update starts the timer and later ones merely replace the stored details. Updates
    // 0, 10 and 30 ms into a drag give one call at 50 ms, with the details from 30.
    if (_dragThrottle == 0) {
      _dragThrottle = _loop->addTimer(TextSelectionGestureDetector::kDragThrottle, [this] {
        _dragThrottle = 0;
        deliverDragUpdate();
      });
    }
  }

  void deliverDragUpdate() {
    if (_lastDragStart && _lastDragUpdate && p().onDragSelectionUpdate) p().onDragSelectionUpdate(*_lastDragStart, *_lastDragUpdate);
    // Clearing the update keeps it from being delivered a second time.
    _lastDragUpdate.reset();
  }

  void handleDragEnd() {
    // Must run before the start details are cleared, because deliverDragUpdate needs both. Without
    // it the selection would stop short of the place of release.
    if (_dragThrottle != 0) {
      cancel(_dragThrottle);
      deliverDragUpdate();
    }
    _lastDragStart.reset();
    _lastDragUpdate.reset();
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    std::map<std::type_index, ui::GestureRecognizerFactory> gestures;
    // The first function creates a recognizer and the second sets its callbacks. The cast in the
    // second depends on the map key, the created type and the cast type being the same. The
    // handlers read the props when they are called, so changed callbacks take effect.
    gestures[typeid(ui::TransparentTapGestureRecognizer)] = {
        [] { return std::make_unique<ui::TransparentTapGestureRecognizer>(); },
        [this](ui::GestureRecognizer& g) {
          auto& r = static_cast<ui::TransparentTapGestureRecognizer&>(g);
          r.onTapDown = [this](const ui::TapDownDetails& d) { handleTapDown(d); };
          r.onTapUp = [this](const ui::TapUpDetails& d) { handleTapUp(d); };
          r.onTapCancel = [this] { handleTapCancel(); };
        }};
    gestures[typeid(ui::LongPressGestureRecognizer)] = {
        [] {
          return std::make_unique<ui::LongPressGestureRecognizer>(ui::kLongPressTimeout,
                                                                   ui::DeviceKinds{ui::PointerDeviceKind::touch});
        },
        [this](ui::GestureRecognizer& g) {
          auto& r = static_cast<ui::LongPressGestureRecognizer&>(g);
          r.onLongPressStart = [this](const ui::LongPressStartDetails& d) { handleLongPressStart(d); };
          r.onLongPressMoveUpdate = [this](const ui::LongPressMoveUpdateDetails& d) { handleLongPressMoveUpdate(d); };
          r.onLongPressEnd = [this](const ui::LongPressEndDetails& d) { handleLongPressEnd(d); };
        }};
    // Any direction: a drag straight down selects whole lines too.
    gestures[typeid(ui::PanGestureRecognizer)] = {
        [] { return std::make_unique<ui::PanGestureRecognizer>(ui::DeviceKinds{ui::PointerDeviceKind::mouse}); },
        [this](ui::GestureRecognizer& g) {
          auto& r = static_cast<ui::PanGestureRecognizer&>(g);
          r.dragStartBehavior = ui::DragStartBehavior::down;
          r.onStart = [this](const ui::DragStartDetails& d) { handleDragStart(d); };
          r.onUpdate = [this](const ui::DragUpdateDetails& d) { handleDragUpdate(d); };
          r.onEnd = [this](const ui::DragEndDetails&) { handleDragEnd(); };
          // A cancelled drag ends like a released one, with its waiting update delivered.
          r.onCancel = [this] { handleDragEnd(); };
        }};
    return ui::RawGestureDetector({.gestures = std::move(gestures), .behavior = p().behavior, .child = p().child});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> TextSelectionGestureDetector::createState() const {
  return std::make_unique<TextSelectionGestureDetectorState>();
}

}  // namespace vellora
