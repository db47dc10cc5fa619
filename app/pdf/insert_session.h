// A gesture that draws a new element with the active tool. The pointer events of the gesture are
// queued and handed, one at a time and in order, to the steps each kind of session overrides, so
// that a slow step (one that waits for the engine) never overlaps the next.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "app/base/geometry.h"
#include "app/base/logger.h"
#include "toolkit/base/clock.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/future.h"
#include "toolkit/gestures/events.h"
#include "toolkit/widgets/widget.h"

namespace vellora {

class Bucket;
class Editor;
class PDFElement;
struct ElementType;

// An insert session was asked for while the mode had no tool.
class InsertSessionError : public MyException {
public:
  using MyException::MyException;
};

// Made shared (the editor and the running queue hold it); `push` needs that.
class InsertSession : public Logging, public std::enable_shared_from_this<InsertSession> {
public:
  // Draws the editor's current tool into `bucket`; throws InsertSessionError without a tool.
  explicit InsertSession(Bucket& bucket);
  ~InsertSession() override;
  InsertSession(const InsertSession&) = delete;
  InsertSession& operator=(const InsertSession&) = delete;

  Bucket& bucket;
  const ElementType& type;
  // Creation, then every event the session takes.
  ui::Duration lastEventTime;
  void touch() { lastEventTime = ui::EventLoop::require().now(); }

  // Every pointer event of the gesture; those after its release or cancel are dropped.
  void push(const ui::PointerEvent& event);

  // Page points: where the gesture began and where it is now.
  Offset startPosition;
  Offset currentPosition;
  // The rectangle they span, on the page and in the view.
  Rect placeholderRect() const;
  Rect placeholderScreenRect() const;

  // Set at the press: no element was selected before it, so a click without a drag may insert.
  bool insertOnClick = false;
  bool startAccepted() const { return _startAccepted; }
  bool ended() const { return _ended; }
  bool idle() const { return _idle; }
  std::size_t queued() const { return _queue.size(); }

  // The element being drawn; only annotation sessions have one.
  virtual PDFElement* element() const { return nullptr; }
  // What the document view shows at placeholderScreenRect while the gesture runs; none shows nothing.
  virtual ui::WidgetRef placeholder() const { return nullptr; }

  // The page's buckets or the editor went: the session stops processing and touches neither again.
  void detach();
  bool detached() const { return _detached; }

protected:
  // Whether the gesture goes on to moves and its end.
  virtual ui::Future<bool> onStart() { return ui::Future<bool>::value(true); }
  virtual ui::Future<void> onMove() { return ui::Future<void>::value(); }
  virtual ui::Future<void> onEnd() { return ui::Future<void>::value(); }
  virtual ui::Future<void> onCancel() { return ui::Future<void>::value(); }

  Editor& editor() const { return _editor; }
  // The event being processed.
  const std::optional<ui::PointerEvent>& currentEvent() const { return _currentEvent; }
  // Guards a subclass's insert step against running twice.
  bool inserting = false;
  // On the next turn of the event loop, the new element becomes the selection; with `edit` it is
  // edited too.
  void selectOnNextTurn(PDFElement* element, bool edit);

private:
  static ui::Future<void> process(std::shared_ptr<InsertSession> self);
  Offset pagePoint(const ui::PointerEvent& event) const;
  void finish();

  Editor& _editor;
  std::deque<ui::PointerEvent> _queue;
  std::optional<ui::PointerEvent> _currentEvent;
  bool _idle = true;
  bool _startAccepted = false;
  bool _ended = false;
  bool _detached = false;
};

}  // namespace vellora
