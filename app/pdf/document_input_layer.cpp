/*
 * Hands the document view's pointer events to the editor through two closures: hovering also sets
 * the cursor, and the other events are forwarded unchanged.
 */
#include "app/pdf/document_input_layer.h"

#include "app/pdf/editor.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {

ui::WidgetRef DocumentInputLayer::build(ui::BuildContext&) const {
  // The closures copy the editor pointer and not the widget, so they stay usable after a rebuild
  // replaces this widget, as long as the editor lives.
  Editor* editor = props.editor;
  const auto forward = [editor](const ui::PointerEvent& event) { editor->handlePointerEvent(event); };
  // The engine shows its own cursors over text and links; elsewhere the plain pointer.
  const auto hover = [editor](const ui::PointerEvent& event) {
    // Set before the event is forwarded, so a cursor chosen while the editor handles it comes
    // later and wins.
    editor->cursor("Pointer");
    editor->handlePointerEvent(event);
  };
  return ui::MouseRegion({.onEnter = forward,
                          .onExit = forward,
                          .opaque = false,
                          .child = ui::Listener({.onPointerDown = forward,
                                                 .onPointerMove = forward,
                                                 .onPointerUp = forward,
                                                 .onPointerCancel = forward,
                                                 .onPointerHover = hover,
                                                 .onPointerSignal = forward,
                                                 .behavior = ui::HitTestBehavior::opaque})});
}

}  // namespace vellora
