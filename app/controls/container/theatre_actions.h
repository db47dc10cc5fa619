// The keyboard commands of a container view: its shortcut table and the actions that answer the
// commands with the controller's operations, after offering each to the owner's intent handler.
#pragma once

#include <optional>
#include <typeindex>

#include "app/controls/container/theatre_controller_base.h"
#include "toolkit/widgets/shortcuts.h"

namespace vellora {

// The application's own command intents, which the container answers when its owner does not.
struct TheatreCommandIntents {
  std::optional<std::type_index> undo, redo, cut, copy, paste, deleteItems, selectAll;
};

// The toolkit's default table, plus Shift with the arrows so that the keyboard can extend a
// multiple selection.
ui::ShortcutMap theatreShortcuts();

// Built on every build of the view: select all is there only with multiple selection.
ui::ActionMap theatreActions(TheatreControllerBase& controller, const TheatreCommandIntents& commands);

}  // namespace vellora
