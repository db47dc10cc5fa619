/*
 * Turns keys and menu commands into calls on the render object of the block being edited. The
 * helper templates pair an intent type with a small function and wrap it in an action that looks
 * up the focused block when asked whether it is enabled, and again when it runs. The entries hold
 * no block themselves, so one table can serve every block. The context menu gets a short table of
 * its own each time it opens, whose entries do the same lookup once one is chosen.
 */
#include "app/workspace/arena/para/para_text_editing_actions.h"

#include <functional>

#include "app/l10n/localizations_widget.h"
#include "app/menu/intents.h"
#include "app/pdf/document.h"
#include "app/pdf/document_context_menus.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/pdf_page.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/para/para_editable_text.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace vellora {

namespace {

using K = ui::LogicalKeyboardKey;

// Enabled exactly while a block in editing holds the primary focus; runs on that block's render
// object, so each command becomes one local edit of its paragraph.
template <class T>
class ParaTextEditingAction final : public ui::Action {
public:
  using Run = std::function<void(const T&, ParaEditableTextState&, ParaRenderEditable&)>;
  explicit ParaTextEditingAction(Run run) : _run(std::move(run)) {}
  bool isEnabled(const ui::Intent&, ui::BuildContext*) const override { return paraTextEditingTarget() != nullptr; }
  // Looks the block up afresh rather than relying on an earlier isEnabled call, and does nothing
  // when there is no target or the target has no render object.
  std::any invoke(const ui::Intent& intent, ui::BuildContext*) override {
    ParaEditableTextState* state = paraTextEditingTarget();
    ParaRenderEditable* render = state ? state->renderEditable() : nullptr;
    // The cast is unchecked. It holds because on() registers the action under the type index of
    // the same T, so the table hands it intents of that type.
    if (render) _run(static_cast<const T&>(intent), *state, *render);
    return {};
  }
  std::string toString() const override { return "ParaTextEditingAction"; }

private:
  Run _run;
};

template <class T>
std::pair<const std::type_index, ui::ActionRef> on(typename ParaTextEditingAction<T>::Run run) {
  return ui::actionFor<T>(std::make_shared<ParaTextEditingAction<T>>(std::move(run)));
}

// The same for commands that need only the render object.
template <class T>
std::pair<const std::type_index, ui::ActionRef> onRender(std::function<void(const T&, ParaRenderEditable&)> run) {
  return on<T>([run](const T& intent, ParaEditableTextState&, ParaRenderEditable& r) { run(intent, r); });
}

template <class T>
std::pair<const std::type_index, ui::ActionRef> onRender(void (ParaRenderEditable::*command)()) {
  // Only the member pointer is captured, so the call lands on whichever block is the target when
  // the action runs.
  return onRender<T>([command](const T&, ParaRenderEditable& r) { (r.*command)(); });
}

template <class T>
std::pair<const std::type_index, ui::ActionRef> onFuture(ui::Future<void> (ParaRenderEditable::*command)()) {
  return onRender<T>([command](const T&, ParaRenderEditable& r) { ui::unawaited((r.*command)()); });
}

// A chosen context menu entry runs without an enabled test, after the menu closed: on the block
// that holds the focus then, or nowhere.
template <class T>
std::pair<const std::type_index, ui::ActionRef> menuAction(std::function<void(ParaRenderEditable&)> command) {
  return ui::actionFor<T>(std::make_shared<ui::CallbackAction<T>>([command](const T&) {
    ParaEditableTextState* state = paraTextEditingTarget();
    if (ParaRenderEditable* r = state ? state->renderEditable() : nullptr) command(*r);
    return std::any();
  }));
}

void showContextMenu(const ShowContextMenuIntent& intent, ParaEditableTextState& state, ParaRenderEditable& r) {
  // Declared in the same scope as `texts` and before it, because that reference may point into it
  // and is needed until the menu is formed.
  std::unique_ptr<AppLocalizations> fallback;
  const AppLocalizations& texts = textsOf(state.context(), fallback);
  // A caret has equal ends, say 4 and 4, and gives false; a selection from 4 to 9 gives true. The
  // value describes the selection as the menu opens, not as an entry is chosen.
  const bool hasRange = !r.para().value().selection.isCollapsed();
  ui::ActionMap actions{
      menuAction<CutIntent>([](ParaRenderEditable& e) { ui::unawaited(e.cut()); }),
      menuAction<CopyIntent>([](ParaRenderEditable& e) { ui::unawaited(e.copy()); }),
      menuAction<PasteIntent>([](ParaRenderEditable& e) { ui::unawaited(e.paste()); }),
      menuAction<SelectAllIntent>([](ParaRenderEditable& e) { e.selectAll(); }),
  };
  ui::unawaited(win().popupNativeMenu(&state.context(), intent.position, formContextMenu(texts, hasRange, true),
                                      std::move(actions)));
}

// The toolkit's intents and the application's menu intents are different types, so Select All,
// Cut, Copy and Paste each need two entries: ui::PasteTextIntent and PasteIntent, for example,
// both end in paste().
ui::ActionMap makeActions() {
  using R = ParaRenderEditable;
  return {
      // Space and Return: the input method inserts them.
      ui::actionFor<ui::DoNothingAndStopPropagationIntent>(std::make_shared<ui::DoNothingAction>(false)),
      onRender<ui::ExtendSelectionByCharacterIntent>([](const auto& i, R& r) {
        // With `collapse` set the caret moves and the lambda returns here; otherwise the next line
        // extends the selection. The entries for words, lines, the whole text and vertical steps
        // keep the same split.
        if (i.collapse) return i.forward ? r.moveSelectionRight() : r.moveSelectionLeft();
        i.forward ? r.extendSelectionRight() : r.extendSelectionLeft();
      }),
      onRender<ui::ExtendSelectionToNextWordBoundaryIntent>([](const auto& i, R& r) {
        if (i.collapse) return i.forward ? r.moveSelectionRightByWord() : r.moveSelectionLeftByWord();
        i.forward ? r.extendSelectionRightByWord() : r.extendSelectionLeftByWord();
      }),
      onRender<ui::ExtendSelectionToLineBreakIntent>([](const auto& i, R& r) {
        if (i.collapse) return i.forward ? r.moveSelectionRightByLine() : r.moveSelectionLeftByLine();
        r.extendSelectionToLineEdge(i.forward);
      }),
      onRender<ui::ExtendSelectionToDocumentBoundaryIntent>([](const auto& i, R& r) {
        if (i.collapse) return i.forward ? r.moveSelectionToEnd() : r.moveSelectionToStart();
        r.extendSelectionToTextEdge(i.forward);
      }),
      onRender<ui::ExtendSelectionVerticallyToAdjacentLineIntent>([](const auto& i, R& r) {
        if (i.collapse) return i.forward ? r.moveSelectionDown() : r.moveSelectionUp();
        i.forward ? r.extendSelectionDown() : r.extendSelectionUp();
      }),
      onRender<ui::DeleteCharacterIntent>([](const auto& i, R& r) { i.forward ? r.deleteForward() : r.deleteBackward(); }),
      onRender<ui::DeleteToNextWordBoundaryIntent>(
          [](const auto& i, R& r) { i.forward ? r.deleteForwardByWord() : r.deleteByWord(); }),
      onRender<ui::SelectAllTextIntent>(&R::selectAll),
      // Both forms do what they say: Ctrl+X cuts.
      onRender<ui::CopySelectionTextIntent>([](const auto& i, R& r) { ui::unawaited(i.cut ? r.cut() : r.copy()); }),
      onFuture<ui::PasteTextIntent>(&R::paste),
      onRender<ui::UndoTextIntent>([](const auto&, R& r) { ui::unawaited(r.para().undoManager().undo()); }),
      onRender<ui::RedoTextIntent>([](const auto&, R& r) { ui::unawaited(r.para().undoManager().redo()); }),
      // Escape ends the edit: the block is no longer the editor's selection.
      onRender<ui::DismissIntent>(
          [](const auto&, R& r) { ui::unawaited(r.para().element.page().document.editor().select(nullptr)); }),
      on<ShowContextMenuIntent>(showContextMenu),
      onRender<SelectAllIntent>(&R::selectAll),
      onFuture<CutIntent>(&R::cut),
      onFuture<CopyIntent>(&R::copy),
      onFuture<PasteIntent>(&R::paste),
  };
}

}  // namespace

// Appends six bindings to its own copy of the toolkit's table: three keys, each plain and with
// Shift. All six share one intent object.
ui::ShortcutMap paraTextEditingShortcuts() {
  ui::ShortcutMap map = ui::textEditingShortcuts();
  const auto passOn = std::make_shared<ui::DoNothingAndStopPropagationIntent>();
  for (K key : {K::space, K::enter, K::numpadEnter}) {
    map.push_back({ui::single(key), passOn});
    map.push_back({ui::single(key, {.shift = true}), passOn});
  }
  return map;
}

const ui::ActionMap& paraTextEditingActions() {
  // Built on first use and then shared by every caller, which works only as long as the lambdas
  // capture no block, state or context.
  static const ui::ActionMap actions = makeActions();
  return actions;
}

ParaEditableTextState* paraTextEditingTarget() {
  ui::FocusManager* manager = ui::FocusManager::maybeOf();
  ui::FocusNode* primary = manager ? manager->primaryFocus() : nullptr;
  ui::BuildContext* context = primary ? primary->context() : nullptr;
  if (!context) return nullptr;
  auto* state = context->findAncestorStateOfType<ParaEditableTextState>();
  // Finding an ancestor state is not enough: the focused node must be the block's own. When
  // another node inside the block's subtree has the focus, the comparison fails and the editing
  // actions stay disabled.
  return state && state->mounted() && &state->para().focusNode() == primary ? state : nullptr;
}

ui::WidgetRef ParaTextEditing(ui::WidgetRef child) {
  return ui::Shortcuts({.shortcuts = paraTextEditingShortcuts(),
                        .child = ui::Actions({.actions = paraTextEditingActions(), .child = std::move(child)}),
                        .debugLabel = "para"});
}

}  // namespace vellora
