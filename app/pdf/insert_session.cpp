/*
 * Feeds the pointer events of one drawing gesture through steps that subclasses override. An event
 * pushed while the session is idle starts the processing loop, which converts its position to page
 * coordinates and awaits the matching step before taking the next. Steps after the press run only
 * if onStart accepted it. A release, a cancel or a failed step finishes the session, and the
 * editor is then told to close it.
 */
#include "app/pdf/insert_session.h"

#include "app/base/stack_trace.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/viewport.h"

namespace vellora {
namespace {

// Runs while the members are initialised, because the type is a reference and cannot be left
// unset; without a tool no session comes into being.
const ElementType& activeTypeOf(Bucket& bucket) {
  const ElementType* kind = bucket.page.document.editor().mode().activeType();
  if (!kind) throw InsertSessionError("an insert session needs the mode's active element type");
  return *kind;
}

}  // namespace

InsertSession::InsertSession(Bucket& bucket)
    : bucket(bucket),
      type(activeTypeOf(bucket)),
      lastEventTime(ui::EventLoop::require().now()),
      _editor(bucket.page.document.editor()) {}

InsertSession::~InsertSession() = default;

void InsertSession::push(const ui::PointerEvent& event) {
  if (_ended || _detached) return;
  _queue.push_back(event);
  touch();
  // Set on arrival, not when processed: later events are refused at once while those already
  // queued are still handled.
  if (event.isUp() || event.isCancel()) _ended = true;
  // A running loop picks up the new event itself. The shared pointer keeps the session alive
  // across the loop's waits.
  if (_idle) ui::unawaited(process(shared_from_this()));
}

void InsertSession::detach() {
  _detached = true;
  _queue.clear();
}

Rect InsertSession::placeholderRect() const {
  return Rect::fromPoints(startPosition, currentPosition);
}

Rect InsertSession::placeholderScreenRect() const {
  PDFViewport* viewport = _detached ? nullptr : _editor.viewport();
  return viewport ? viewport->pageToViewportRect(placeholderRect(), bucket.page) : Rect{};
}

// Without a viewport this throws, which process treats like a failed step.
Offset InsertSession::pagePoint(const ui::PointerEvent& event) const {
  PDFViewport* viewport = _editor.viewport();
  if (!viewport) throw std::runtime_error("the editor has no viewport");
  return viewport->documentToPage(viewport->viewportToDocument(event.localPosition), bucket.page);
}

void InsertSession::selectOnNextTurn(PDFElement* element, bool edit) {
  if (_detached) return;
  // The bucket's life covers the element's and lies within the editor's.
  ui::EventLoop::require().post([editor = &_editor, alive = bucket.aliveFlag(), element, edit] {
    // The flag is tested first, because the element may no longer exist once the bucket is gone.
    if (!*alive || element->deleted) return;
    ui::unawaited([](Editor* editor, std::shared_ptr<bool> alive, PDFElement* element, bool edit) -> ui::Future<void> {
      co_await editor->select(element);
      // Selecting may take a while, so life and selection are checked again before editing starts.
      if (edit && *alive && editor->selectedElement() == element) editor->startEditSelectedElement();
    }(editor, alive, element, edit));
  });
}

void InsertSession::finish() {
  // Drops what is left after a failed step, so that the loop ends.
  _queue.clear();
  _ended = true;
  if (!_detached) _editor.closeInsertSession(*this);
}

ui::Future<void> InsertSession::process(std::shared_ptr<InsertSession> self) {
  self->_idle = false;
  while (!self->_queue.empty() && !self->_detached) {
    // Copied and removed before any wait, since push and detach can change the queue while a step
    // is suspended.
    const ui::PointerEvent event = self->_queue.front();
    self->_queue.pop_front();
    self->_currentEvent = event;
    bool last = false;
    try {
      switch (event.type) {
        case ui::PointerEventType::down:
          self->startPosition = self->currentPosition = self->pagePoint(event);
          self->_startAccepted = co_await self->onStart();
          break;
        case ui::PointerEventType::move:
          // The position follows the pointer even when the start was refused; only the step is
          // skipped.
          self->currentPosition = self->pagePoint(event);
          if (self->_startAccepted) co_await self->onMove();
          break;
        case ui::PointerEventType::up:
          last = true;
          self->currentPosition = self->pagePoint(event);
          if (self->_startAccepted) co_await self->onEnd();
          break;
        case ui::PointerEventType::cancel:
          last = true;
          self->currentPosition = self->pagePoint(event);
          if (self->_startAccepted) co_await self->onCancel();
          break;
        default: break;
      }
    } catch (...) {
      // A step that fails ends the gesture: nothing after it makes sense any more.
      Logger::captureException(std::current_exception(), StackTrace::current());
      last = true;
    }
    if (last) self->finish();
  }
  self->_idle = true;
}

}  // namespace vellora
