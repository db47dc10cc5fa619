// The document view's share of pointer gestures that belong to sessions: a press on a draggable
// area of the selected element drags it, and a press with a tool chosen and no element under it
// draws a new element; every later event of that gesture goes to the same session. Presses that
// start no session pass through the layer to whatever lies below it. Listeners around the view
// still see a session's press, after the layer: by then the editor's current drag or insert
// session is set, so they can tell that the gesture is taken.
#pragma once

#include <memory>

#include "app/base/geometry.h"
#include "toolkit/gestures/events.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class DragSession;
class DraggableArea;
class Editor;
class InsertSession;
class PDFPage;

class PointerSessions {
public:
  explicit PointerSessions(Editor& editor) : _editor(editor) {}

  // Whether a press at this window point starts a session, or a session's gesture is under way.
  bool wantsPointer(Offset windowPoint) const;
  // True when the event went to a session.
  bool handlePointerEvent(const ui::PointerEvent& event);

  DragSession* dragSession() const { return _drag.get(); }
  InsertSession* insertSession() const { return _insert.get(); }

private:
  DraggableArea* areaAt(Offset windowPoint) const;
  PDFPage* insertPageAt(Offset windowPoint) const;
  bool startSession(const ui::PointerEvent& press);

  Editor& _editor;
  std::shared_ptr<DragSession> _drag;
  std::shared_ptr<InsertSession> _insert;
  int _pointer = -1;
};

class DocumentSessionLayer : public ui::StatefulWidget {
public:
  struct Props {
    Editor* editor = nullptr;  // outlives the layer
    ui::Key key;
  };
  explicit DocumentSessionLayer(Props props) : StatefulWidget(props.key), props(std::move(props)) {}
  const Props props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
