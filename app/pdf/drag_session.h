// One pointer gesture that moves or resizes something through a draggable area, from press to
// release: it turns the pointer's travel into the dragged thing's rectangle for its owner's
// callbacks, and a press and release in place into a click on the area.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/base/geometry.h"
#include "app/base/logger.h"
#include "toolkit/gestures/events.h"

namespace vellora {

class DraggableArea;
class Editor;
class PDFPage;

class DragSession : public Logging, public std::enable_shared_from_this<DragSession> {
public:
  using Callback = std::function<void(DragSession&)>;
  struct Props {
    DraggableArea* area = nullptr;
    Callback onDragEnd;
    Callback onDragStart;
    Callback onDragUpdate;
    Rect rect;  // the dragged thing's rectangle now
    bool keepAspectRatio = false;
  };
  // Below this travel (document units, in both directions) a press has not started dragging yet.
  static constexpr double kDragThreshold = 4;

  // Makes the session the current drag session of the area's editor.
  static std::shared_ptr<DragSession> create(Props props);
  ~DragSession() override;
  DragSession(const DragSession&) = delete;
  DragSession& operator=(const DragSession&) = delete;

  // Every pointer event of the gesture, press to release.
  void handlePointerEvent(const ui::PointerEvent& event);

  // The rectangle of `start` after dragging the area called `name` by `delta`; the zero rectangle
  // for a name that is no area.
  static Rect rectForDelta(const std::string& name, const Rect& start, Offset delta, bool keepAspectRatio);

  // Its page leaves the document, or the editor goes: the session ends as failed, handing back the
  // undo manager it paused.
  void abandon();

  const std::string& areaName() const { return _areaName; }
  PDFPage& page() const { return _page; }
  const Rect startRect;
  Rect rect;
  const bool keepAspectRatio;
  int buttons = 0;
  Offset delta;
  bool failed = false;
  bool dragged() const { return delta != Offset{}; }

private:
  DragSession(Props props, PDFPage& page);
  void start(Offset point, int pressed);
  void update(Offset point);
  void end(Offset point);
  void fail(std::exception_ptr error);

  const std::string _areaName;
  PDFPage& _page;
  Editor& _editor;
  // The area's callbacks, copied: an element may rebuild its areas while it is dragged.
  std::function<void(Offset)> _onClick;
  std::function<void(Offset)> _onSecondaryClick;
  Callback _onDragStart;
  Callback _onDragUpdate;
  Callback _onDragEnd;
  Offset _startPoint;
  // Whether this session paused the editor's undo manager and still has to resume it.
  bool _pausedUndo = false;
};

}  // namespace vellora
