/*
 * Turns key presses into intents and intents into controller calls. Each action wraps a callback
 * that holds a plain pointer to the controller, so the controller must outlive the map. Arrow and
 * delete commands go to the owner's handleIntent first and fall back on the controller when it
 * returns false; undo, redo and select all go straight to the controller, and the rest have no
 * fallback here.
 */
#include "app/controls/container/theatre_actions.h"

#include "app/menu/intents.h"
#include "toolkit/widgets/default_intents.h"

namespace vellora {

namespace {

using Command = std::function<void(const ui::Intent&)>;

class TheatreAction : public ui::Action {
public:
  explicit TheatreAction(Command run) : _run(std::move(run)) {}
  std::any invoke(const ui::Intent& intent, ui::BuildContext*) override {
    _run(intent);
    return {};
  }
  std::string toString() const override { return "TheatreAction"; }

private:
  Command _run;
};

ui::ActionRef theatreAction(Command run) { return std::make_shared<TheatreAction>(std::move(run)); }

}  // namespace

ui::ShortcutMap theatreShortcuts() {
  using D = ui::TraversalDirection;
  using K = ui::LogicalKeyboardKey;
  ui::ShortcutMap map = ui::defaultShortcuts();
  const std::pair<K, D> arrows[] = {
      {K::arrowLeft, D::left}, {K::arrowRight, D::right}, {K::arrowUp, D::up}, {K::arrowDown, D::down}};
  for (auto [key, direction] : arrows) {
    // The intent is built from the direction alone, so nothing in it tells that Shift was held.
    map.emplace_back(ui::single(key, {.shift = true}), std::make_shared<const ui::DirectionalFocusIntent>(direction));
  }
  return map;
}

ui::ActionMap theatreActions(TheatreControllerBase& controller) {
  auto* c = &controller;
  // Gives false when no handler is set, so the fallbacks for arrows and delete still run.
  auto offer = [c](const ui::Intent& intent) { return c->handleIntent && c->handleIntent(intent); };
  auto offered = theatreAction([offer](const ui::Intent& intent) { offer(intent); });
  ui::ActionMap map = {
      ui::actionFor<ui::DismissIntent>(offered),
      ui::actionFor<ui::NextFocusIntent>(offered),
      ui::actionFor<ui::PreviousFocusIntent>(offered),
      ui::actionFor<ui::ActivateIntent>(offered),
      ui::actionFor<CutIntent>(offered),
      ui::actionFor<CopyIntent>(offered),
      ui::actionFor<PasteIntent>(offered),
      ui::actionFor<UndoIntent>(theatreAction([c](const ui::Intent&) { ui::unawaited(c->undoManager().undo()); })),
      ui::actionFor<RedoIntent>(theatreAction([c](const ui::Intent&) { ui::unawaited(c->undoManager().redo()); })),
      ui::actionFor<ui::DirectionalFocusIntent>(theatreAction([c, offer](const ui::Intent& intent) {
        // The cast holds because this action is registered under DirectionalFocusIntent.
        if (!offer(intent)) c->traverse(static_cast<const ui::DirectionalFocusIntent&>(intent).direction);
      })),
      ui::actionFor<DeleteIntent>(theatreAction([c, offer](const ui::Intent& intent) {
        if (!offer(intent)) c->deleteSelected();
      })),
  };
  // The flag is read while the map is built, so a later change shows up only in a newly built map.
  if (controller.allowsMultipleSelection) {
    map.insert(ui::actionFor<SelectAllIntent>(theatreAction([c](const ui::Intent&) { c->selectAll(); })));
  }
  return map;
}

}  // namespace vellora
