// The application shell's part of a module instance: its collaborators, the action table, the
// key table and the menu bar's intents, each made on first use.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/window/action_collaborators.h"
#include "toolkit/widgets/actions.h"

namespace vellora {

class ApplicationActionManager;
class ApplicationShortcuts;

class ShellState {
public:
  ShellState();
  ~ShellState();
  // Takes effect when the action table is made.
  void setCollaborators(ActionCollaborators collaborators) { _collaborators = std::move(collaborators); }
  ApplicationActionManager& actionManager();
  ApplicationShortcuts& shortcuts();
  // The menu bar's intents by host name.
  const std::map<std::string, ui::IntentRef>& menubarIntents();

private:
  ActionCollaborators _collaborators;
  std::unique_ptr<ApplicationActionManager> _actionManager;
  std::unique_ptr<ApplicationShortcuts> _shortcuts;
  std::map<std::string, ui::IntentRef> _menubarIntents;
};

// The running instance's shell state.
ShellState& shellState();

}  // namespace vellora
