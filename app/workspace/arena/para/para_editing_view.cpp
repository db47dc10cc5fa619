/*
 * Turns pointer gestures into selection calls on the editable's render object and decides when
 * selection handles show. A gesture goes down to the render object; the resulting change comes
 * back through the editable's onSelectionChanged, and a changed handle flag rebuilds the editable
 * with new props. The kind of pointer is recorded on tap down and read by the steps that follow,
 * so that callback has to run first.
 */
#include "app/workspace/arena/para/para_editing_view.h"

#include "app/menu/intents.h"
#include "app/theme/theme_data.h"
#include "app/workspace/arena/para/para_selection_gestures.h"
#include "app/workspace/arena/para/para_text_editing_actions.h"
#include "toolkit/services/mouse_cursor.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {

namespace {

// A toolbar would follow these pointers; a mouse or a trackpad has the context menu.
bool showsToolbar(ui::PointerDeviceKind kind) {
  using K = ui::PointerDeviceKind;
  return kind == K::touch || kind == K::stylus || kind == K::invertedStylus || kind == K::unknown;
}

}  // namespace

std::unique_ptr<ui::StateBase> ParaEditingView::createState() const { return std::make_unique<ParaEditingViewState>(); }

// Goes through the editable's key, which yields nothing until that widget is mounted, so the
// result may be null and is looked up afresh in each callback.
ParaRenderEditable* ParaEditingViewState::renderEditable() const {
  ParaEditableTextState* state = editableText();
  return state ? state->renderEditable() : nullptr;
}

void ParaEditingViewState::requestKeyboard() {
  if (ParaEditableTextState* state = editableText()) state->requestKeyboard();
}

// After a mouse press the answer is no for any cause. After a touch, a long press shows handles
// even in an empty block, while a tap does so only if there is text. A missing cause is not equal
// to keyboard and is judged like a tap.
bool ParaEditingViewState::shouldShowSelectionHandles(std::optional<ParaSelectionCause> cause) const {
  if (!_shouldShowToolbar || cause == ParaSelectionCause::keyboard) return false;
  if (cause == ParaSelectionCause::longPress) return true;
  return !para().value().text.empty();
}

void ParaEditingViewState::handleSelectionChanged(std::optional<ParaSelectionCause> cause) {
  const bool show = shouldShowSelectionHandles(cause);
  // Rebuilds only when the answer changes. The editable has already made its overlay with the old
  // flag by now, and the rebuild brings the new one to it.
  if (show != _showSelectionHandles && mounted()) setState([&] { _showSelectionHandles = show; });
}

void ParaEditingViewState::handleSelectionHandleTapped() {
  // With a range selected, a tap on a handle leaves the toolbar as it is.
  if (!para().value().selection.isCollapsed()) return;
  if (ParaEditableTextState* state = editableText()) state->toggleToolbar();
}

void ParaEditingViewState::handleHover(bool hovering) {
  if (hovering != _hovering) setState([&] { _hovering = hovering; });
}

ui::WidgetRef ParaEditingViewState::build(ui::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  // The theme's selection colours; no caret radius or offset on Linux. The selection lies over the
  // glyphs the engine painted, so it is always see-through.
  ParaEditableTextProps editable{.para = &para(),
                                 .showSelectionHandles = _showSelectionHandles,
                                 .cursorColor = theme.textSelectionTheme.cursorColor,
                                 .selectionColor = theme.textSelectionTheme.selectionColor.withOpacity(0.4),
                                 .onSelectionChanged = [this](const ParaSelection&, std::optional<ParaSelectionCause> cause) {
                                   handleSelectionChanged(cause);
                                 },
                                 .onSelectionHandleTapped = [this] { handleSelectionHandleTapped(); },
                                 .key = _editableKey};
  TextSelectionGestureDetectorProps gestures{
      .onTapDown =
          [this](const ui::TapDownDetails& d) {
            // Hands over the place of the press; selectPosition and selectWord below are given no
            // position of their own and depend on it.
            if (ParaRenderEditable* r = renderEditable()) r->handleTapDown(d.globalPosition);
            _shouldShowToolbar = showsToolbar(d.kind);
          },
      .onSingleTapUp =
          [this](const ui::TapUpDetails&) {
            if (ParaEditableTextState* state = editableText()) state->hideToolbar();
            if (ParaRenderEditable* r = renderEditable()) r->selectPosition();
            // Asked for separately, so that a click brings focus or the input method even if it
            // leaves the selection unchanged.
            requestKeyboard();
          },
      .onDoubleTapDown =
          [this](const ui::TapDownDetails&) {
            // Has to come before showToolbar: a change of selection replaces the overlay, and a
            // toolbar shown earlier would go with the old one.
            if (ParaRenderEditable* r = renderEditable()) r->selectWord(ParaSelectionCause::tap);
            if (ParaEditableTextState* state = editableText(); state && _shouldShowToolbar) state->showToolbar();
          },
      .onSingleLongTapStart =
          [this](const ui::LongPressStartDetails&) {
            if (ParaRenderEditable* r = renderEditable()) r->selectWord(ParaSelectionCause::longPress);
          },
      .onSingleLongTapMoveUpdate =
          [this](const ui::LongPressMoveUpdateDetails& d) {
            // Subtracting the offset gives back the point where the long press began: with the
            // pointer at x 130 and an offset of 30, the range runs from 100 to 130. The start thus
            // stays fixed while the finger moves.
            if (ParaRenderEditable* r = renderEditable())
              r->selectWordsInRange(d.globalPosition - d.offsetFromOrigin, d.globalPosition, ParaSelectionCause::longPress);
          },
      .onSingleLongTapEnd =
          [this](const ui::LongPressEndDetails&) {
            // The toolbar waits for the end of the press, since each move that changes the
            // selection replaces the overlay.
            if (ParaEditableTextState* state = editableText(); state && _shouldShowToolbar) state->showToolbar();
          },
      .onDragSelectionStart =
          [this](const ui::DragStartDetails& d) {
            // With no end point yet, only the start of the drag is passed.
            if (ParaRenderEditable* r = renderEditable()) r->selectPositionAt(d.globalPosition, std::nullopt, ParaSelectionCause::drag);
          },
      .onDragSelectionUpdate =
          [this](const ui::DragStartDetails& start, const ui::DragUpdateDetails& update) {
            // The drag's start is passed again with each update, so the selection is worked out
            // anew from a fixed end and shrinks when the pointer moves back.
            if (ParaRenderEditable* r = renderEditable())
              r->selectPositionAt(start.globalPosition, update.globalPosition, ParaSelectionCause::drag);
          },
      .behavior = ui::HitTestBehavior::translucent,
      .child = ui::RepaintBoundary({.child = ui::make<ParaEditableText>(std::move(editable))}),
  };
  // The Builder supplies a context that lies beneath ParaTextEditing, so the search for an action
  // handler on a right click passes through the block's own actions. The context of this build
  // lies above them.
  return ParaTextEditing(ui::MouseRegion(
      {.onEnter = [this](const ui::PointerEvent&) { handleHover(true); },
       .onExit = [this](const ui::PointerEvent&) { handleHover(false); },
       .cursor = ui::SystemMouseCursors::text,
       .child = ui::Builder({.builder = [gestures = std::move(gestures)](ui::BuildContext& here) mutable {
         // A right click asks for the context menu at the click, whatever the selection.
         return ui::GestureDetector(
             {.onSecondaryTapUp =
                  [where = here.weak()](const ui::TapUpDetails& d) {
                    // The element is held weakly because it may be gone when the click is
                    // delivered; in that case nothing is invoked.
                    if (ui::Element* e = where.get()) ui::ActionsWidget::maybeInvoke(*e, ShowContextMenuIntent(d.globalPosition));
                  },
              .behavior = ui::HitTestBehavior::translucent,
              .child = ui::make<TextSelectionGestureDetector>(gestures)});
       }})}));
}

}  // namespace vellora
