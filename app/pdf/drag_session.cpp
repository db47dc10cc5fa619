/*
 * Turns the pointer events of one gesture into a rectangle and a series of owner callbacks. Each
 * event is first mapped from window to document coordinates, then goes to start, update or end.
 * The rectangle is worked out afresh from the start rectangle and the total travel, so errors do
 * not add up over many moves. While the drag runs the editor's undo manager is paused, unless an
 * insert session is current. An exception on the way marks the session as failed, and it ignores
 * the events that follow.
 */
#include "app/pdf/drag_session.h"

#include <cmath>
#include <sstream>

#include "app/base/stack_trace.h"
#include "app/pdf/document.h"
#include "app/pdf/draggable_area.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"

namespace vellora {
namespace {

const char* const kNoArea = "none";

std::string describeDragEvent(const ui::PointerEvent& event) {
  std::ostringstream out;
  out << "PointerEvent(" << ui::toString(event.type) << ", pointer: " << event.pointer << ", position: ("
      << event.position.dx << ", " << event.position.dy << "), buttons: " << event.buttons << ")";
  return out.str();
}

}  // namespace

std::shared_ptr<DragSession> DragSession::create(Props props) {
  if (!props.area) throw std::invalid_argument("DragSession needs an area");
  PDFPage& page = props.area->page();
  // The page reference is taken beforehand because props is moved here. The session registers
  // itself only once a shared pointer owns it, which the constructor could not offer.
  std::shared_ptr<DragSession> session(new DragSession(std::move(props), page));
  session->_editor.setCurrentDragSession(session);
  return session;
}

DragSession::DragSession(Props props, PDFPage& page)
    : startRect(props.rect),
      rect(props.rect),
      keepAspectRatio(props.keepAspectRatio),
      _areaName(props.area->name()),
      _page(page),
      _editor(page.document.editor()),
      _onClick(props.area->onClick),
      _onSecondaryClick(props.area->onSecondaryClick),
      _onDragStart(std::move(props.onDragStart)),
      _onDragUpdate(std::move(props.onDragUpdate)),
      _onDragEnd(std::move(props.onDragEnd)) {}

DragSession::~DragSession() = default;

// A cancel takes the same path as a release, so the end callback runs for both. An area called
// "none" passes through without any callback, but its session is still closed at the end.
void DragSession::handlePointerEvent(const ui::PointerEvent& event) {
  if (failed) {
    logDebug("DragSession was failed, ignore: " + describeDragEvent(event));
    return;
  }
  try {
    PDFViewport* viewport = _editor.viewport();
    if (!viewport) throw std::runtime_error("the editor has no viewport");
    const Offset point = viewport->globalToDocument(event.position);
    switch (event.type) {
      case ui::PointerEventType::down: start(point, event.buttons); break;
      case ui::PointerEventType::move: update(point); break;
      case ui::PointerEventType::up:
      case ui::PointerEventType::cancel:
        end(point);
        // A callback run by end may have replaced or closed the current session, so only one that
        // is still this session is closed.
        if (_editor.currentDragSession() == this) _editor.closeCurrentDragSession();
        break;
      default: break;
    }
  } catch (...) {
    fail(std::current_exception());
  }
}

void DragSession::start(Offset point, int pressed) {
  if (_areaName == kNoArea) return;
  delta = {};
  rect = startRect;
  _startPoint = point;
  buttons = pressed;
  // An insert session that is under way keeps its own hold on the undo state, so nothing is paused
  // then. The flag also keeps a second press from pausing twice, which one resume would not undo.
  if (!_editor.currentInsertSession() && !_pausedUndo) {
    _editor.undoManager().pause();
    _pausedUndo = true;
  }
  if (_onDragStart) _onDragStart(*this);
}

void DragSession::update(Offset point) {
  if (_areaName == kNoArea) return;
  const Offset travel = point - _startPoint;
  // Travel of (3, 3) is ignored and (4, 0) starts the drag. Once delta is non-zero, small travel
  // counts too, so the rectangle can be brought back close to its start.
  if (!dragged() && std::abs(travel.dx) < kDragThreshold && std::abs(travel.dy) < kDragThreshold) return;
  delta = travel;
  rect = rectForDelta(_areaName, startRect, delta, keepAspectRatio);
  if (_onDragUpdate) _onDragUpdate(*this);
}

void DragSession::end(Offset point) {
  if (_areaName == kNoArea) return;
  // Both click tests must be made before delta is set below: a release at travel (1, 0) makes
  // delta non-zero, and dragged() would then be true for a plain click.
  const bool click = !dragged() && _onClick && buttons == ui::kPrimaryButton;
  const bool secondaryClick = !dragged() && _onSecondaryClick && buttons == ui::kSecondaryButton;
  update(point);
  // What the end callback records is the gesture's one undo entry.
  if (_pausedUndo) {
    _editor.undoManager().resume();
    _pausedUndo = false;
  }
  // Set without the threshold, so the end callback gets the exact travel even when update ignored
  // it.
  delta = point - _startPoint;
  rect = rectForDelta(_areaName, startRect, delta, keepAspectRatio);
  if (_onDragEnd) _onDragEnd(*this);
  if (click) {
    _onClick(point);
  } else if (secondaryClick) {
    _onSecondaryClick(point);
  }
}

void DragSession::fail(std::exception_ptr error) {
  Logger::captureException(error, StackTrace::current());
  abandon();
}

// The end callback is not called. A second call changes nothing, since the undo manager is resumed
// only while the flag is set.
void DragSession::abandon() {
  failed = true;
  if (_pausedUndo) {
    _editor.undoManager().resume();
    _pausedUndo = false;
  }
  if (_editor.currentDragSession() == this) _editor.closeCurrentDragSession();
}

Rect DragSession::rectForDelta(const std::string& name, const Rect& start, Offset delta, bool keepAspectRatio) {
  const double ratio = start.width() / start.height();
  // A start rectangle of zero height gives an infinite or NaN ratio, and one of zero width gives
  // 0; such rectangles are resized freely.
  const bool keep = keepAspectRatio && std::isfinite(ratio) && ratio > 0;
  double dx = delta.dx, dy = delta.dy;
  Rect r = start;
  if (name == "move") return start.shift(delta);
  if (name == "left") {
    r.left += dx;
    if (keep) r.top += dx / (2 * ratio), r.bottom -= dx / (2 * ratio);
  } else if (name == "right") {
    r.right += dx;
    // The other axis grows by half on each side, which keeps the centre line. A 200 by 100
    // rectangle (ratio 2) dragged right by 40 gets 10 more above and below: 240 by 120.
    if (keep) r.top -= dx / (2 * ratio), r.bottom += dx / (2 * ratio);
  } else if (name == "top") {
    r.top += dy;
    if (keep) r.left += dy * ratio / 2, r.right -= dy * ratio / 2;
  } else if (name == "bottom") {
    r.bottom += dy;
    if (keep) r.left -= dy * ratio / 2, r.right += dy * ratio / 2;
  } else if (name == "topLeft" || name == "bottomRight") {
    // The larger signed travel leads and the other follows from the ratio. With "bottomRight" on
    // 200 by 100, (30, 10) becomes (30, 15) and gives 230 by 115.
    if (keep) {
      if (dx > dy) dy = dx / ratio;
      else dx = dy * ratio;
    }
    (name == "topLeft" ? r.left : r.right) += dx;
    (name == "topLeft" ? r.top : r.bottom) += dy;
  } else if (name == "topRight" || name == "bottomLeft") {
    // On this diagonal growth has opposite signs in x and y, hence the minus: "topRight" moved by
    // (30, -10) becomes (30, -15).
    if (keep) {
      if (dx > dy) dy = -dx / ratio;
      else dx = -dy * ratio;
    }
    (name == "topRight" ? r.right : r.left) += dx;
    (name == "topRight" ? r.top : r.bottom) += dy;
  } else {
    return Rect{};
  }
  return r;
}

}  // namespace vellora
