// The module's start in a window: crash reporting, the window object's start sequence with the
// host, then the root view; when the start fails, the fallback screen with the error.
#pragma once

#include <string>

#include "app/window/action_collaborators.h"
#include "app/main/root_view_parts.h"
#include "app/window/window_collaborators.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// What the subsystems built on the core add to the window and its root view.
struct StartupOptions {
  WindowCollaborators collaborators;  // platform brightness and pixel ratio are filled in when unset
  RootViewParts parts;
  // What the application's commands reach (document tabs, tab model, dialogs).
  ActionCollaborators actions;
};

// The module's entry point, run once by the engine on the window's new instance (module.cpp):
// sets up the instance's state on the engine, crash reporting, and runs the application once.
void main(StartupOptions options = {});

// Starts the window and shows the root view; a failure is logged, reported and shows the
// fallback screen instead. Never fails.
ui::Future<void> runApplication(RootViewParts parts);

// The fallback screen: the error and its stack trace in an application view of its own.
ui::WidgetRef StartupFailedView(std::string error, std::string stackTrace);

// Makes sure the toolkit's binding shows widgets in the running instance's window.
void ensureBinding();

}  // namespace vellora
