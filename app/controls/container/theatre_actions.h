// The keyboard commands of a container view: its shortcut table and the actions that answer the
// commands with the controller's operations, after offering each to the owner's intent handler.
#pragma once

#include "app/controls/container/theatre_controller_base.h"
#include "toolkit/widgets/shortcuts.h"

namespace vellora {

// The toolkit's default table, plus Shift with the arrows so that the keyboard can extend a
// multiple selection.
ui::ShortcutMap theatreShortcuts();

// Built on every build of the view: select all is there only with multiple selection.
ui::ActionMap theatreActions(TheatreControllerBase& controller);

}  // namespace vellora
