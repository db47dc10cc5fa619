/*
 * Makes each of the shell's tables when it is first asked for and then hands out the same one for
 * the life of the instance.
 */
#include "app/actions/shell_state.h"

#include "app/actions/application_actions.h"
#include "app/actions/application_shortcuts.h"
#include "app/base/app_context.h"
#include "app/actions/menubar_intents.h"

namespace vellora {

// Constructor and destructor are defined here because the unique_ptr members need their classes
// complete, and the header only declares those.
ShellState::ShellState() = default;
ShellState::~ShellState() = default;

ApplicationActionManager& ShellState::actionManager() {
  if (!_actionManager) _actionManager = std::make_unique<ApplicationActionManager>(_collaborators);
  return *_actionManager;
}

ApplicationShortcuts& ShellState::shortcuts() {
  if (!_shortcuts) _shortcuts = std::make_unique<ApplicationShortcuts>();
  return *_shortcuts;
}

const std::map<std::string, ui::IntentRef>& ShellState::menubarIntents() {
  // An empty map stands for "not made yet".
  if (_menubarIntents.empty()) _menubarIntents = makeMenubarIntents();
  return _menubarIntents;
}

ShellState& shellState() { return appContext().shell(); }

}  // namespace vellora
