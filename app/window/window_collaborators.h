// What the window needs of subsystems built on top of it (the tab model, the engine's processing
// connection, intents and actions, the tracer, the review prompt): narrow hooks that the module's
// start-up fills in. Unset hooks do nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/future.h"
#include "toolkit/base/json.h"
#include "toolkit/base/stream.h"
#include "toolkit/widgets/actions.h"

namespace vellora {

// Tabs were inserted or deleted; `documentUrls` are the file paths of the document tabs concerned
// (home tabs and documents without a file give none).
struct TabModelEvent {
  std::string type;  // "insert" or "delete"
  std::vector<std::string> documentUrls;
};

// The tab model as the window sees it (the model itself: app/tabs/tab_model.h).
class WindowTabModel {
public:
  virtual ~WindowTabModel() = default;
  // The tab state maps of the open tabs, in tab order.
  virtual ui::Json save() = 0;
  // Asks and closes the tabs one after another; false as soon as one refuses.
  virtual ui::Future<bool> shouldCloseAllTabs() = 0;
  virtual void openWorkspaces(const std::vector<std::string>& paths) = 0;
  virtual void openWorkspaceWithNewDocumentInput(const ui::Json& inputs) = 0;
  virtual ui::Stream<TabModelEvent>& events() = 0;
};

struct TabModelCallbacks {
  std::function<void()> didFinishClosingAllTabs;
  std::function<void()> didFinishDisposingAllTabs;
};

struct IntentState {
  bool enabled = false;
  std::string text;
};

struct WindowCollaborators {
  std::function<std::unique_ptr<WindowTabModel>(TabModelCallbacks callbacks, const ui::Json& tabStates)> createTabModel;
  // The shared processing connection of the engine.
  std::function<void()> processorInit;
  std::function<ui::Future<void>()> processorClose;
  // Intents by type name: whether an enabled action exists, with the intent's text form (none when
  // the name resolves to no intent), and dispatching one.
  std::function<std::optional<IntentState>(const std::string& intent, const ui::Json& params)> isIntentEnabled;
  std::function<void(const std::string& intent, const ui::Json& params)> dispatchIntentBy;
  // An intent chosen in a native menu, dispatched from the caller's view (the focus when null).
  std::function<void(ui::IntentRef intent, ui::BuildContext* context)> dispatchIntent;
  // The tracer's part in start and close.
  std::function<void()> tracerStart;
  std::function<ui::Future<void>()> tracerOnShouldCloseWindow;
  std::function<void()> tracerOnCancelCloseWindow;
  std::function<ui::Future<void>()> tracerOnWillCloseWindow;
  std::function<void(const std::string& name)> traceEvent;
  // The review prompt's session and the feedback probe.
  std::function<void()> reviewPrompterStartSession;
  std::function<void()> scheduleFeedbackProbe;
  // The review prompt: a task of the given kind ("tool": a whole-file tool's result) succeeded.
  std::function<void(const std::string& kind)> reviewPrompterTaskSucceeded;
  // The page of a home mode by its id; the mode's title over an empty page when unset or null.
  std::function<ui::WidgetRef(const std::string& modeId)> homeToolPage;
  // The platform's brightness (true: dark) and device pixel ratio.
  std::function<bool()> platformIsDark;
  std::function<double()> devicePixelRatio;
};

}  // namespace vellora
