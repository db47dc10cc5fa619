// The application's action table: what every command does and when it is available. It sits at
// the root of the window's view tree, below the actions of views nearer the focus.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/window/action_collaborators.h"
#include "app/menu/intents.h"
#include "toolkit/widgets/actions.h"

namespace vellora {

// Runs a callback without arguments; enabled exactly when `enabled` is set.
class SimpleCallbackAction : public ui::Action {
public:
  explicit SimpleCallbackAction(std::function<void()> callback, bool enabled = true)
      : _callback(std::move(callback)), _enabled(enabled) {}
  bool isEnabled(const ui::Intent&, ui::BuildContext*) const override { return _enabled; }
  std::any invoke(const ui::Intent&, ui::BuildContext*) override;
  std::string toString() const override { return "SimpleCallbackAction"; }

private:
  std::function<void()> _callback;
  bool _enabled;
};

// Bound to the document tab that is selected when it runs: enabled when that tab has loaded its
// document, its page organizer is not shown, and the predicate (when given) holds.
class WorkspaceBoundAction : public ui::Action {
public:
  using Operation = std::function<void(const ui::Intent&, ActionWorkspace&)>;
  using Predicate = std::function<bool(ActionWorkspace&)>;
  // `whileEditingPages`: enabled while the page organizer shows too (the command that leaves it).
  WorkspaceBoundAction(std::function<ActionWorkspace*()> workspace, Operation operation, Predicate predicate = nullptr,
                       bool whileEditingPages = false)
      : _workspace(std::move(workspace)),
        _operation(std::move(operation)),
        _predicate(std::move(predicate)),
        _whileEditingPages(whileEditingPages) {}
  bool isEnabled(const ui::Intent& intent, ui::BuildContext* context) const override;
  // Only after a positive isEnabled: it needs the selected document tab.
  std::any invoke(const ui::Intent& intent, ui::BuildContext* context) override;
  std::string toString() const override { return "WorkspaceBoundAction"; }

private:
  std::function<ActionWorkspace*()> _workspace;
  Operation _operation;
  Predicate _predicate;
  bool _whileEditingPages;
};

class ApplicationActionManager {
public:
  explicit ApplicationActionManager(ActionCollaborators collaborators);
  const ui::ActionMap& actions() const { return _actions; }
  // The selected document tab, looked up anew on every call.
  ActionWorkspace* currentWorkspace() const;
  TabCommands* tabs() const;

private:
  ui::ActionMap buildActions();
  ActionCollaborators _collaborators;
  ui::ActionMap _actions;
};

// The running instance's manager, made on first use with the collaborators given before.
ApplicationActionManager& applicationActionManager();

// The web search address of `query`: the endpoint (a build setting) with the query as its
// percent-encoded "q" component.
std::string webSearchURL(const std::string& query);

}  // namespace vellora
