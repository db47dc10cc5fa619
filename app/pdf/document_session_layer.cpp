/*
 * Decides whether a press drags the selected element, inserts a new one or is left to the layers
 * below. Hit testing and startSession both ask areaAt and insertPageAt, so the layer claims a
 * press by the same rules that open a session. At most one session runs at a time, and it keeps
 * its pointer until that pointer's sequence ends.
 */
#include "app/pdf/document_session_layer.h"

#include "app/pdf/document.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/editor.h"
#include "app/pdf/insert_session.h"
#include "app/pdf/viewport.h"
#include "toolkit/rendering/pointer_listener.h"
#include "toolkit/widgets/render_object_widget.h"

namespace vellora {

DraggableArea* PointerSessions::areaAt(Offset windowPoint) const {
  PDFElement* selected = _editor.selectedElement();
  PDFViewport* viewport = _editor.viewport();
  if (!selected || selected->deleted || !selected->draggableAreasEnabled() || !viewport ||
      !viewport->didReceiveFirstFrame()) {
    return nullptr;
  }
  // Areas are tested in page coordinates, so the window point goes through the document's
  // coordinates to those of the element's page.
  const Offset pagePoint = viewport->documentToPage(viewport->globalToDocument(windowPoint), selected->page());
  // Handles lie on the body's edge: they win over it.
  for (const auto& handle : selected->handleAreas())
    if (handle->contains(pagePoint)) return handle.get();
  DraggableArea* body = selected->draggableBody();
  return body && body->contains(pagePoint) ? body : nullptr;
}

PDFPage* PointerSessions::insertPageAt(Offset windowPoint) const {
  if (!_editor.success() || !_editor.mode().activeType() || !_editor.elementRegistry().createInsertSession ||
      !_editor.acceptsNewInsertSession()) {
    return nullptr;
  }
  PDFPage* page = _editor.getPageAtGlobalOffset(windowPoint);
  // startSession dereferences the active bucket, so a page without one must not be returned.
  if (!page || !page->activeBucket()) return nullptr;
  // An existing element under the pointer wins over the active tool: the press goes on to the
  // layers below.
  if (_editor.getElementAtViewportPosition(windowPoint)) return nullptr;
  return page;
}

bool PointerSessions::wantsPointer(Offset windowPoint) const {
  // A running session claims every position, so a drag goes on after the pointer has left the area
  // where it began.
  if (_drag || _insert) return true;
  return areaAt(windowPoint) || insertPageAt(windowPoint);
}

bool PointerSessions::handlePointerEvent(const ui::PointerEvent& event) {
  if (event.isDown() && !_drag && !_insert) return startSession(event);
  // During a session other pointers are ignored, a second press included.
  if (event.pointer != _pointer) return false;
  if (_drag) {
    // The local copy keeps the session alive through its last event. The member is cleared first,
    // so code that the handler calls already finds no session running.
    auto drag = _drag;
    if (event.endsSequence()) _drag.reset();
    drag->handlePointerEvent(event);
  } else if (_insert) {
    auto insert = _insert;
    if (event.endsSequence()) _insert.reset();
    insert->push(event);
  } else {
    return false;
  }
  return true;
}

bool PointerSessions::startSession(const ui::PointerEvent& press) {
  // Tested before insertion, so a handle or body of the selected element wins over an active tool.
  if (DraggableArea* area = areaAt(press.position)) {
    _drag = _editor.selectedElement()->createDragSession(*area);
    _pointer = press.pointer;
    _drag->handlePointerEvent(press);
    return true;
  }
  PDFPage* page = insertPageAt(press.position);
  if (!page) return false;
  // Read before the session is opened, so that nothing done on opening can alter the answer.
  const bool nothingSelected = _editor.selectedElement() == nullptr;
  std::shared_ptr<InsertSession> session = _editor.elementRegistry().createInsertSession(*page->activeBucket());
  // Members are set only after this test, so a refused session leaves no trace and the next press
  // starts afresh.
  if (!session || !_editor.openNewInsertSession(session)) return false;
  // Must be set before the press is pushed, so the session knows it from its first event.
  session->insertOnClick = nothingSelected;
  _insert = session;
  _pointer = press.pointer;
  session->push(press);
  return true;
}

namespace {

// Takes part in hit testing only where its sessions want the pointer.
class RenderSessionListener final : public ui::RenderPointerListener {
public:
  RenderSessionListener() : RenderPointerListener(ui::HitTestBehavior::opaque) {}
  PointerSessions* sessions = nullptr;

protected:
  // Sessions work in window coordinates, hence the conversion. False lets the hit test go on to
  // the layers below, which is how the engine gets the presses no session wants.
  bool hitTestSelf(Offset position) override { return sessions && sessions->wantsPointer(localToGlobal(position)); }
};

struct SessionListenerProps {
  PointerSessions* sessions = nullptr;
  ui::Key key;
};

class SessionListenerWidget final : public ui::RenderWidget<RenderSessionListener, SessionListenerProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderSessionListener& r, ui::BuildContext&) const override {
    PointerSessions* sessions = props.sessions;
    r.sessions = sessions;
    const auto forward = [sessions](const ui::PointerEvent& event) { sessions->handlePointerEvent(event); };
    r.callbacks = {.onPointerDown = forward, .onPointerMove = forward, .onPointerUp = forward, .onPointerCancel = forward};
  }
};

class DocumentSessionLayerState final : public ui::State<DocumentSessionLayer> {
  // Held by the state and not the widget, so a rebuild in the middle of a drag does not lose the
  // running session.
  void initState() override { _sessions = std::make_unique<PointerSessions>(*widget().props.editor); }

  ui::WidgetRef build(ui::BuildContext&) override {
    return ui::make<SessionListenerWidget>(SessionListenerProps{.sessions = _sessions.get()});
  }

  std::unique_ptr<PointerSessions> _sessions;
};

}  // namespace

std::unique_ptr<ui::StateBase> DocumentSessionLayer::createState() const {
  return std::make_unique<DocumentSessionLayerState>();
}

}  // namespace vellora
