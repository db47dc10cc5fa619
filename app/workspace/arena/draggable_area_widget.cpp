/*
 * Gives one draggable area a pointer-catching box the size of its screen rectangle, with a
 * two-layer face when it is a visible handle. A press first lets the owner create a session and
 * then goes to the editor's current one, as do the moves, release or cancel that follow. The
 * session is looked up anew for each of these events, so the widget never holds one.
 */
#include "app/workspace/arena/draggable_area_widget.h"

#include <algorithm>

#include "app/pdf/drag_session.h"
#include "app/pdf/draggable_area.h"
#include "app/pdf/editor.h"
#include "app/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {

ui::WidgetRef DraggableAreaWidget::build(ui::BuildContext& context) const {
  DraggableArea* area = props.area;
  Editor* editor = props.editor;
  const Rect box = area->screenRect();
  const std::string cursor = area->cursor();
  // The handlers run after build has returned, so they keep copies of the callback and cursor. The
  // area and editor are captured as bare pointers and must outlive them.
  const auto createSession = props.createSession;

  ui::WidgetRef face;
  if (area->isHandle() && !props.hidden) {
    const ui::BoxShape shape =
        area->style() == DraggableAreaStyle::circleHandle ? ui::BoxShape::circle : ui::BoxShape::rectangle;
    // The coloured centre is 2 smaller than the white box each way, leaving a rim 1 wide: a 12 by
    // 12 handle gets a 10 by 10 centre. The lower bound of 0 keeps tiny boxes from asking for a
    // negative size.
    face = ui::DecoratedBox(
        {.decoration = {.color = ui::Colors::white, .shape = shape},
         .child = ui::Center({.child = ui::SizedBox(
                                  {.width = std::max(0.0, box.width() - 2),
                                   .height = std::max(0.0, box.height() - 2),
                                   .child = ui::DecoratedBox({.decoration = {.color = toggleableActiveColor(Theme::of(context)),
                                                                             .shape = shape}})})})});
  }
  const auto toSession = [editor](const ui::PointerEvent& event) {
    // After its session ended the area has nothing to drive.
    if (DragSession* session = editor->currentDragSession()) session->handlePointerEvent(event);
  };
  return ui::MouseRegion(
      {.onEnter = [editor, cursor](const ui::PointerEvent&) { editor->cursor(cursor); },
       .onExit = [editor](const ui::PointerEvent&) { editor->cursor("Pointer"); },
       .onHover = [editor, cursor](const ui::PointerEvent&) { editor->cursor(cursor); },
       .child = ui::Listener({.onPointerDown =
                                  [area, createSession, toSession](const ui::PointerEvent& event) {
                                    // The session has to exist before the press is forwarded, or
                                    // the press would miss the gesture it starts.
                                    if (createSession) createSession(*area);
                                    toSession(event);
                                  },
                              .onPointerMove = toSession,
                              .onPointerUp = toSession,
                              .onPointerCancel = toSession,
                              .onPointerSignal = [editor](const ui::PointerEvent& event) { editor->handlePointerEvent(event); },
                              .behavior = ui::HitTestBehavior::opaque,
                              .child = ui::SizedBox({.width = box.width(), .height = box.height(), .child = face})})});
}

}  // namespace vellora
