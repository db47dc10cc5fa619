/*
 * Starts the application on the running toolkit instance. The entry point prepares the binding,
 * the state and the error handler, fills in the callbacks the caller left unset, sets up crash
 * reporting and then launches the asynchronous window start. An exception from that start is
 * caught in one place, logged and turned into the fallback screen. Callbacks must be filled in
 * before the options are moved into the state and the view.
 */
#include "app/main/startup.h"

#include <cstdlib>
#include <iostream>

#include "app/actions/application_actions.h"
#include "app/actions/application_shortcuts.h"
#include "app/actions/intent_dispatch.h"
#include "app/actions/shell_state.h"
#include "app/app_state.h"
#include "app/base/crash_reporter.h"
#include "app/base/logger.h"
#include "app/base/temp_path.h"
#include "app/controls/ripple_effect_animation_widget.h"
#include "app/home/tool_results.h"
#include "app/main/application_widget.h"
#include "app/main/crash_reporting.h"
#include "app/prefs/dialog/prefs_dialog.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "toolkit/engine/app_binding.h"
#include "toolkit/engine/platform_dispatcher.h"

namespace vellora {
namespace {

ui::Future<void> doRunApplication(RootViewParts parts) {
  // The steps run strictly in turn. An exception from any of them leaves through the future to
  // runApplication, and the steps after it are skipped.
  ensureBinding();
  co_await ensureGlobalDirectories();
  ToolResults::removeLeftOvers(temporaryDirectory());
  co_await win().init();
  ui::runApp(ui::make<ApplicationWidget>(ApplicationWidgetProps{.parts = std::move(parts)}));
}

// The window's platform facts come from the engine unless the caller gave its own.
void fillPlatformCollaborators(WindowCollaborators& c) {
  if (!c.platformIsDark) {
    c.platformIsDark = [] {
      // Looked up on each call, so the answer follows the current brightness; without a dispatcher
      // the platform counts as light.
      auto* dispatcher = ui::PlatformDispatcher::maybeOf();
      return dispatcher && dispatcher->platformBrightness().value() == ui::Brightness::dark;
    };
  }
  if (!c.devicePixelRatio) {
    c.devicePixelRatio = [] {
      auto* dispatcher = ui::PlatformDispatcher::maybeOf();
      return dispatcher ? dispatcher->metrics().value().devicePixelRatio : 1.0;
    };
  }
}

// Intents and actions: the host's intent names, the action table and the key table at the root.
void fillShellParts(StartupOptions& options) {
  WindowCollaborators& c = options.collaborators;
  if (!c.isIntentEnabled) {
    c.isIntentEnabled = [](const std::string& name, const ui::Json& params) -> std::optional<IntentState> {
      ui::IntentRef intent = resolveIntentWithType(name, params);
      // No value means the name resolves to no intent. A known intent without an action gives a
      // state with enabled set to false instead.
      if (!intent) return std::nullopt;
      return IntentState{.enabled = findAction(*intent) != nullptr, .text = intent->toString()};
    };
  }
  // The collaborator takes the name first, the dispatch function the parameters first.
  if (!c.dispatchIntentBy) c.dispatchIntentBy = [](const std::string& name, const ui::Json& params) { dispatchIntentBy(params, name); };
  if (!options.parts.actions) options.parts.actions = [] { return applicationActionManager().actions(); };
  if (!options.parts.shortcuts) options.parts.shortcuts = [] { return applicationShortcuts().shortcutMap(); };
  if (!options.parts.rippleAnimation) {
    options.parts.rippleAnimation = [](double radius) { return ui::make<RippleEffectAnimationWidget>(radius); };
  }
  if (!options.actions.showPrefsDialog) options.actions.showPrefsDialog = [] { ui::unawaited(showPrefsDialog()); };
  // Moves the actions out, so every default for them has to be set above and the caller must not
  // read them afterwards.
  shellState().setCollaborators(std::move(options.actions));
}

}  // namespace

void ensureBinding() {
  ui::PlatformDispatcher& dispatcher = ui::PlatformDispatcher::of();
  // Repeated calls are harmless: an existing binding is kept.
  if (!dispatcher.app()) dispatcher.setApp(std::make_shared<ui::AppBinding>(dispatcher));
}

void main(StartupOptions options) {
  ensureBinding();
  ui::Instance& instance = ui::Instance::require();
  // Read before setData, after which the data is no longer null. It also decides below whether the
  // reporter is replaced.
  const bool ownState = instance.rawData() == nullptr;
  if (ownState) instance.setData(std::make_unique<AppState>());
  installErrorHandler(instance.loop());
  AppState& state = appState();
  state.messenger = &ui::PlatformDispatcher::of().messenger();
  fillPlatformCollaborators(options.collaborators);
  fillShellParts(options);
  // Has to come before the collaborators are moved into the state on the next line.
  if (!options.collaborators.tracerStart) connectTracer(options.collaborators);
  state.setWindowCollaborators(std::move(options.collaborators));

  const bool debug = crashReportDebugFlag();
  try {
    state.packageInfo = readPackageInfo();
    // A state given by the embedder (tests) keeps its own reporter.
    if (ownState) startCrashReporting(*state.packageInfo, debug);
  } catch (const std::exception& e) {
    // A standard exception from crash reporting goes to stderr and the start continues.
    std::cerr << "崩溃报告初始化失败，继续启动: " << e.what() << "\n" << StackTrace::current().toString() << "\n";
  }
  // Not awaited: main goes on while the window is still starting. The parts are moved away here.
  ui::unawaited(runApplication(std::move(options.parts)));
  if (debug) ui::unawaited(state.crashReporter().captureMessage(crashReportSelfTestMessage()));
}

ui::Future<void> runApplication(RootViewParts parts) {
  // Kept beyond the handler, so that it can be logged first and then rethrown below to find its
  // type.
  std::exception_ptr failure;
  try {
    co_await doRunApplication(std::move(parts));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // The trace of this spot, not of the throw. It is shown unless a MyException carries a trace of
  // its own.
  const StackTrace here = StackTrace::current();
  Logger::captureException(failure, here);
  std::string message = "unknown error";
  std::string stack = here.toString();
  try {
    std::rethrow_exception(failure);
  } catch (const MyException& e) {
    message = e.what();
    if (!e.stackTrace().empty()) stack = e.stackTrace().toString();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  // Needed before runApp even if the failure came from the binding step itself.
  ensureBinding();
  ui::runApp(StartupFailedView(std::move(message), std::move(stack)));
}

}  // namespace vellora
