// What an editing session needs of the subsystems built on top of it (the workspace, the shell's
// commands and review prompt, dialogs): narrow hooks that the workspace fills in. Unset hooks do
// nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/base/future.h"

namespace vellora {

class AppLocalizations;
class Editor;

struct AlertButton {
  std::string label;  // as shown (already upper-cased)
  std::string id;
  bool highlighted = false;
  bool answer = false;  // what choosing it answers
};

struct AlertDialogRequest {
  std::string id;
  std::string title;
  std::string message;
  std::vector<AlertButton> buttons;
};

struct EditorCollaborators {
  // The review prompter: a document opened, a session failed (reason), a task succeeded.
  std::function<void()> documentOpened;
  std::function<void(const std::string& reason)> sessionFailed;
  std::function<void(const std::string& task)> taskSucceeded;
  // The editor of the window's current workspace (none when the selected tab is no document), and
  // printing that workspace.
  std::function<Editor*()> currentWorkspaceEditor;
  std::function<void()> print;
  // The shell's Save As command.
  std::function<void()> dispatchSaveAs;
  // Whether the window can show dialogs now, and an alert with buttons; the answer of the chosen
  // button (false when dismissed).
  std::function<bool()> canShowDialogs;
  std::function<ui::Future<bool>(AlertDialogRequest request)> showAlertDialog;
  // The texts of the window's language (English when unset).
  std::function<const AppLocalizations*()> localizations;
};

}  // namespace vellora
