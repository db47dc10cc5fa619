/*
 * Runs the window from the host handshake to its close, with the InternalState value deciding
 * which steps may still run. Starting sends one request and builds everything from its reply:
 * system data and preferences first, then brightness and locale, then tabs and history. After
 * that, host messages arrive through a single listener that routes them by name, while preference
 * and platform changes recompute the brightness and locale notifiers. Closing is a chain across
 * callbacks: the tabs are saved and asked to close, the tab model reports them closed and later
 * disposed, and only then does the channel close. A refusal or a cancel message puts the state
 * back to inited.
 */
#include "app/window/application_window.h"

#include "app/base/app_context.h"
#include "app/message/message_trace.h"
#include "app/prefs/prefs.h"
#include "app/system/system.h"
#include "toolkit/base/errors.h"
#include "toolkit/engine/platform_dispatcher.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {
namespace {

// Wait between building the tab model in init() and handing it the URLs that came with the start
// reply.
constexpr auto kOpenURLsDelay = std::chrono::milliseconds(100);

// Tolerant reader for host data: anything but an array gives an empty list, and entries that are
// not text are skipped, so ["a.pdf", 3, "b.pdf"] yields two paths.
std::vector<std::string> stringsOf(const ui::Json& list) {
  std::vector<std::string> out;
  if (!list.isArray()) return out;
  for (const auto& item : list.asArray()) {
    if (item.isString()) out.push_back(item.asString());
  }
  return out;
}

}  // namespace

ApplicationWindow& win() { return appContext().window(); }

ApplicationWindow::ApplicationWindow(ui::BinaryMessenger& messenger, WindowCollaborators collaborators)
    : _collaborators(std::move(collaborators)), _channel(std::make_unique<WindowChannel>(messenger)) {
  // The listener captures this and the channel is owned by the window, so both go away together.
  _channel->addListener(this, [this](const NativeMessage& message) { handleMessage(message); });
  if (AppContext* state = currentAppContext()) {
    state->windowChannel = _channel.get();
    state->messageTrace().attach(*this);
  }
}

ApplicationWindow::~ApplicationWindow() {
  // The context is cleared only if it still points at this window's channel; a newer window may
  // have registered its own, which must stay.
  if (AppContext* state = currentAppContext(); state && state->windowChannel == _channel.get()) {
    state->windowChannel = nullptr;
  }
}

// Only the first call does the work. A second call, even while the first still awaits the host,
// skips the block and just notifies the listeners.
ui::Future<void> ApplicationWindow::init() {
  if (_state == InternalState::none) {
    _state = InternalState::initing;
    NativeMessage replyMessage = co_await _send("/Window.VeskInit");
    ui::Json reply = replyMessage.map();
    system().setup(reply, *_channel);
    _state = InternalState::inited;
    // Preferences must be filled before the next two calls, which read the theme mode and the
    // locale from them.
    prefs().init(std::as_const(reply)["userName"].stringOr(""), std::as_const(reply)["prefs"]);
    updateBrightness();
    updateLocale();
    if (_collaborators.processorInit) _collaborators.processorInit();
    if (_collaborators.tracerStart) _collaborators.tracerStart();
    if (_collaborators.reviewPrompterStartSession) _collaborators.reviewPrompterStartSession();
    if (_collaborators.scheduleFeedbackProbe) _collaborators.scheduleFeedbackProbe();
    // Must run before the tabs are read below, because it may replace the reply's "tabs" with the
    // legacy ones.
    migrateLegacyV3(reply);
    const ui::Json& tabs = std::as_const(reply)["tabs"];
    if (_collaborators.createTabModel) {
      _tabModel = _collaborators.createTabModel(
          TabModelCallbacks{[this] { didFinishClosingAllTabs(); }, [this] { didFinishDisposingAllTabs(); }},
          tabs.isArray() ? tabs : ui::Json::array());
    }
    // Takes a raw pointer to the tab model, so it is created after it; being declared later in the
    // class, it is also destroyed before it.
    _historyManager = std::make_unique<HistoryManager>(*_channel, _tabModel.get());
    std::vector<std::string> urls = stringsOf(std::as_const(reply)["openURLs"]);
    if (!urls.empty()) {
      // The list is captured by value because the timer fires after this coroutine's locals are
      // gone.
      ui::EventLoop::require().addTimer(kOpenURLsDelay, [this, urls] { openURLs(urls); });
    }
    if (auto* dispatcher = ui::PlatformDispatcher::maybeOf()) {
      _platformBrightnessSubscription = dispatcher->platformBrightness().listen([this] { updateBrightness(); });
      _platformLocalesSubscription = dispatcher->locales().listen([this] { updateLocale(); });
    }
    _prefsSubscription = prefs().listen([this] { onPrefsChanged(); });
  }
  notifyWindowListeners();
}

bool ApplicationWindow::isContextReady() const { return _navigatorKey.currentState<ui::NavigatorState>() != nullptr; }

ui::NavigatorState& ApplicationWindow::navigator() const {
  auto* navigator = _navigatorKey.currentState<ui::NavigatorState>();
  if (navigator == nullptr) throw ui::StateError("the window's root view has no navigator yet");
  return *navigator;
}

ui::BuildContext& ApplicationWindow::context() const { return navigator().context(); }

ui::OverlayState& ApplicationWindow::overlay() const {
  ui::OverlayState* overlay = navigator().overlay();
  if (overlay == nullptr) throw ui::StateError("the window's navigator has no overlay yet");
  return *overlay;
}

ActionWorkspace* ApplicationWindow::workspace() {
  // A cast of a null pointer gives null, so a window without a tab model takes the same path as a
  // model that does not implement TabCommands.
  auto* tabs = dynamic_cast<TabCommands*>(_tabModel.get());
  return tabs ? tabs->currentWorkspace() : nullptr;
}

void ApplicationWindow::notifyWindowListeners() {
  logDebug("[Window] changed cause: init");
  notifyListeners();
}

// Carries the old theme and tabs over once. The done mark is set only after both steps, so a reply
// without legacy data, or a failure on the way, leaves the migration open for a later start.
// Exceptions are captured here so that they do not stop init().
void ApplicationWindow::migrateLegacyV3(ui::Json& reply) {
  try {
    if (prefs().hasMigratedLegacyV3()) return;
    const ui::Json* legacy = std::as_const(reply).find("legacyV3");
    if (!legacy) return;
    logWarn("Migrate V3 prefs ...");
    if (!legacy->isObject()) {
      logWarn("legacyV3 不是字典,跳过迁移: " + legacy->toDisplayString());
      return;
    }
    if ((*legacy)["isDark"].boolOr(false)) prefs().setThemeMode(ThemeMode::dark);
    if ((*legacy)["tabs"].isArray()) {
      // Copied out before the change, since legacy points into the same reply that set() modifies.
      ui::Json tabs = (*legacy)["tabs"];
      reply.set("tabs", std::move(tabs));
    }
    prefs().didMigrateLegacyV3();
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
  }
}

// The notifier starts without a value, so the first call differs even from light and tells the
// host the appearance. Later calls that compute the same brightness return early and send nothing.
void ApplicationWindow::updateBrightness() {
  ui::Brightness brightness = ui::Brightness::light;
  switch (prefs().themeMode()) {
    case ThemeMode::system:
      if (_collaborators.platformIsDark && _collaborators.platformIsDark()) brightness = ui::Brightness::dark;
      break;
    case ThemeMode::dark: brightness = ui::Brightness::dark; break;
    case ThemeMode::light: break;
  }
  if (_brightness.value() == brightness) return;
  _brightness.setValue(brightness);
  setAppearance(brightness == ui::Brightness::dark);
}

void ApplicationWindow::updateLocale() { _locale.setValue(prefs().locale()); }

void ApplicationWindow::onPrefsChanged() {
  updateBrightness();
  updateLocale();
}

// Messages with an unknown or missing name fall through without effect.
void ApplicationWindow::handleMessage(const NativeMessage& message) {
  const std::string name = message["_name"].stringOr("");
  if (name == "/Window.OnShouldClose") {
    ui::unawaited(shouldCloseWindow());
  } else if (name == "/Window.OnCancelClosing") {
    onCancelMessage();
  } else if (name == "/Window.OnEnterFullScreen") {
    _fullScreen.setValue(true);
  } else if (name == "/Window.OnExitFullScreen") {
    _fullScreen.setValue(false);
  } else if (name == "/Menu.OnValidateItem") {
    const ui::Json& intent = message["intent"];
    if (!intent.isString() || !_collaborators.isIntentEnabled) return;
    std::optional<IntentState> state = _collaborators.isIntentEnabled(intent.asString(), message.map());
    // No state means the name resolved to no intent; the host then gets no answer for this menu
    // item.
    if (!state) return;
    ui::unawaited(_send("/Menu.SetItemEnabled", ui::Json::object({{"enabled", state->enabled},
                                                                  {"menuItemId", message["menuItemId"]},
                                                                  {"intent", state->text}})));
  } else if (name == "/InvokeAction") {
    const ui::Json& intent = message["intent"];
    if (!intent.isString() || !_collaborators.dispatchIntentBy) return;
    _collaborators.dispatchIntentBy(intent.asString(), message.map());
  }
}

ui::Future<void> ApplicationWindow::shouldCloseWindow() {
  if (_collaborators.tracerOnShouldCloseWindow) co_await _collaborators.tracerOnShouldCloseWindow();
  // Checked after the await, as the state may have changed meanwhile. It drops requests that come
  // before init() is done or while a close is already running.
  if (_state != InternalState::inited) co_return;
  _state = InternalState::closing;
  // Saved before any tab is asked, because tabs close one after another: with three open, a save
  // after the second closed would hold just one.
  _savedTabStates = _tabModel ? _tabModel->save() : ui::Json::array();
  const bool closed = _tabModel ? co_await _tabModel->shouldCloseAllTabs() : true;
  // With no tab model nobody calls the finishing callback, so it is called directly.
  if (!_tabModel && _state == InternalState::closing) didFinishClosingAllTabs();
  if (!closed) {
    logWarn("User cancel window closing!");
    didCancelClosingWindow();
  }
}

// Drops the saved tabs and returns to inited, without which the next close request would be
// ignored, then tells the host that the window stays.
void ApplicationWindow::didCancelClosingWindow() {
  if (_collaborators.tracerOnCancelCloseWindow) _collaborators.tracerOnCancelCloseWindow();
  _savedTabStates.reset();
  _state = InternalState::inited;
  ui::unawaited(_send("/Window.VeskDidCancelClosing"));
}

void ApplicationWindow::onCancelMessage() {
  // Only a close still in progress can be taken back; from closed onwards the message changes
  // nothing.
  if (_state == InternalState::closing) _state = InternalState::inited;
}

void ApplicationWindow::didFinishClosingAllTabs() { ui::unawaited(finishClosing()); }

ui::Future<void> ApplicationWindow::finishClosing() {
  logWarn("[Window] ********* _didFinishClosingAllTabs() *********");
  if (_collaborators.tracerOnWillCloseWindow) co_await _collaborators.tracerOnWillCloseWindow();
  // Prefers the copy taken when closing began; the live model is asked only when there is none.
  ui::Json tabs = _savedTabStates ? *_savedTabStates : (_tabModel ? _tabModel->save() : ui::Json::array());
  _savedTabStates.reset();
  _state = InternalState::closed;
  ui::unawaited(_send("/Window.SaveAndHide", ui::Json::object({{"state", ui::Json::object({{"tabs", tabs}})}})));
  // Without tabs nothing else will report them disposed, and the host waits for "/Close".
  if (!_tabModel) didFinishDisposingAllTabs();
}

void ApplicationWindow::didFinishDisposingAllTabs() {
  logWarn("[Window] ********* _didFinishDisposingAllTabs() *********");
  _state = InternalState::disposing;
  ui::unawaited(dispose());
}

// The processing connection is closed before the channel, and disposed is set only when both have
// finished.
ui::Future<void> ApplicationWindow::dispose() {
  _prefsSubscription.cancel();
  if (_collaborators.processorClose) co_await _collaborators.processorClose();
  co_await _channel->close();
  _state = InternalState::disposed;
}

void ApplicationWindow::openURLs(const std::vector<std::string>& paths) {
  // With this preference on, the paths are not opened as tabs in this window.
  if (prefs().openDocumentInNewWindow()) return;
  if (_tabModel) _tabModel->openWorkspaces(paths);
}

void ApplicationWindow::openNewDocument(const ui::Json& inputs) {
  if (_tabModel) _tabModel->openWorkspaceWithNewDocumentInput(inputs);
}

void ApplicationWindow::handleDraggingIntent(DraggingKind kind, const std::vector<std::string>& paths) {
  switch (kind) {
    case DraggingKind::entered: _urlDraggingSession = std::make_unique<URLDraggingSession>(); break;
    case DraggingKind::updated:
      if (_urlDraggingSession) _urlDraggingSession->notifyListeners();
      break;
    case DraggingKind::exited: _urlDraggingSession.reset(); break;
    case DraggingKind::performed:
      // The session ends before the files open, so no drag is shown as active while the tabs are
      // being created.
      _urlDraggingSession.reset();
      openURLs(paths);
      break;
  }
  // Sent for each kind, so listeners can read urlDraggingSession() again and see whether a drag is
  // present.
  notifyListeners();
}

void ApplicationWindow::toggleTitlebar() {
  if (_collaborators.traceEvent) _collaborators.traceEvent("/toggle_titlebar");
  _titlebarVisible.setValue(!_titlebarVisible.value());
}

}  // namespace vellora
