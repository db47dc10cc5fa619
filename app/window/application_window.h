// The module's model of its window: the window channel, the start sequence with the host, the
// tab model and recent files, brightness, language, title bar, full screen and file drags, the
// host's window events, the close protocol, and one operation per host request (window services).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/geometry.h"
#include "app/base/logger.h"
#include "app/history/history_manager.h"
#include "app/l10n/locale.h"
#include "app/menu/native_menu.h"
#include "app/message/channel.h"
#include "app/window/window_collaborators.h"
#include "app/window/action_collaborators.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/subscription.h"
#include "toolkit/engine/window_state.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/key.h"

namespace ui {
class NavigatorState;
class OverlayState;
}  // namespace ui

namespace vellora {

enum class InternalState { none, initing, inited, closing, closed, disposing, disposed };
enum class MoveWindowPhase { start, update, end };
enum class DraggingKind { entered, updated, exited, performed };

// A file drag over the window; notifies whenever the drag moves.
class URLDraggingSession : public ui::ChangeNotifier {};

struct OpenPanelOptions {
  std::vector<std::string> allowedFileTypes;
  bool allowsMultipleSelection = false;
  bool canChooseDirectories = false;
  bool canChooseFiles = true;
  std::optional<std::string> dir;
};

class ApplicationWindow : public ui::ChangeNotifier, public Logging {
public:
  ApplicationWindow(ui::BinaryMessenger& messenger, WindowCollaborators collaborators);
  ~ApplicationWindow() override;

  // The start sequence; a failure reaches the caller (the start-up shows its fallback screen).
  ui::Future<void> init();

  InternalState state() const { return _state; }
  bool isClosingOrLater() const { return _state >= InternalState::closing; }
  WindowChannel& channel() { return *_channel; }
  WindowTabModel* tabModel() { return _tabModel.get(); }
  HistoryManager* historyManager() { return _historyManager.get(); }
  WindowCollaborators& collaborators() { return _collaborators; }

  ui::ValueNotifier<std::optional<ui::Brightness>>& brightness() { return _brightness; }
  ui::Brightness currentBrightness() const { return _brightness.value().value_or(ui::Brightness::light); }
  ui::ValueNotifier<std::optional<Locale>>& locale() { return _locale; }
  ui::ValueNotifier<bool>& titlebarVisible() { return _titlebarVisible; }
  ui::ValueNotifier<bool>& fullScreen() { return _fullScreen; }
  bool isFullScreen() const { return _fullScreen.value(); }
  URLDraggingSession* urlDraggingSession() { return _urlDraggingSession.get(); }
  // The root view's navigator: its overlay and a valid context for the window's own views.
  const ui::GlobalKey& navigatorKey() const { return _navigatorKey; }
  // Whether the root view's navigator exists yet; the three below throw a StateError before.
  bool isContextReady() const;
  ui::BuildContext& context() const;
  ui::NavigatorState& navigator() const;
  ui::OverlayState& overlay() const;
  // The selected tab when it is a document tab, else null.
  ActionWorkspace* workspace();

  void openURLs(const std::vector<std::string>& paths);
  void openNewDocument(const ui::Json& inputs);
  void handleDraggingIntent(DraggingKind kind, const std::vector<std::string>& paths = {});
  void toggleTitlebar();

  // Window services: requests whose reply is not read.
  void zoomWindow();
  void minimizeWindow();
  void toggleFullScreen();
  void checkForUpdates();
  void showSystemMenu(bool atPointer = true);
  void moveWindow(MoveWindowPhase phase);
  void setTitlebarHeight(double height);
  void setTitlebarLayoutDirection(bool rtl);
  // Whether the window is drawn dark, so that the host's own window controls match.
  void setAppearance(bool dark);
  void terminate();
  // The module's menus of the menu bar, as packed menu objects; the host rebuilds its menu bar.
  void setApplicationMenus(ui::Json menus);
  void requestReview();
  void printDocument(const std::string& path);
  void showFileViewer(const std::string& path);
  void openFile(const std::string& path);
  ui::Future<void> writeClipboard(const ui::Json& items);
  ui::Future<void> clearClipboard();
  ui::Future<void> lookupDictionary(const std::string& text, Offset position, double fontSize);

  // Window services: requests whose reply is read.
  ui::Future<std::optional<std::string>> takeSnapshot(std::optional<double> quality = std::nullopt);
  ui::Future<ui::Json> diagnostics();
  ui::Future<std::vector<std::string>> showOpenPanel(OpenPanelOptions options = {});
  ui::Future<std::optional<std::string>> showSavePanel(std::vector<std::string> allowedFileTypes,
                                                       std::optional<std::string> dir = std::nullopt,
                                                       std::optional<std::string> name = std::nullopt);
  ui::Future<std::vector<ui::Json>> readClipboard(bool formatsOnly);
  ui::Future<bool> isClipboardEmpty();
  ui::Future<bool> isWritableFile(const std::string& path);
  ui::Future<std::int64_t> createConnection(int connectionType, const ui::Json& params);
  // Shows `menu` as a context menu at `position` (window coordinates) and runs the chosen entry's
  // intent: with the caller's action for its class when `actions` has one, else dispatched from
  // `context`. The menu keeps its own copy of `actions`: the caller may be gone when the user chooses. The chosen name when the menu has no entry for it (the empty text when nothing was
  // chosen); none when the intent ran or the reply named none.
  ui::Future<std::optional<std::string>> popupNativeMenu(ui::BuildContext* context, Offset position,
                                                         NativeMenuData menu, ui::ActionMap actions = {});

  // Debug hooks.
  void printInternalStates();
  [[noreturn]] void throwException();
  void crash();

  // Close protocol steps (the tab model calls the two finishing ones).
  ui::Future<void> shouldCloseWindow();
  void didFinishClosingAllTabs();
  void didFinishDisposingAllTabs();

private:
  ui::Future<NativeMessage> _send(const std::string& name, ui::Json payload = ui::Json::object());
  void handleMessage(const NativeMessage& message);
  void onCancelMessage();
  void didCancelClosingWindow();
  ui::Future<void> finishClosing();
  ui::Future<void> dispose();
  void migrateLegacyV3(ui::Json& reply);
  void updateBrightness();
  void updateLocale();
  void onPrefsChanged();
  void notifyWindowListeners();

  WindowCollaborators _collaborators;
  InternalState _state = InternalState::none;
  std::unique_ptr<WindowChannel> _channel;
  std::unique_ptr<WindowTabModel> _tabModel;
  std::unique_ptr<HistoryManager> _historyManager;
  ui::ValueNotifier<std::optional<ui::Brightness>> _brightness{std::nullopt};
  ui::ValueNotifier<std::optional<Locale>> _locale{std::nullopt};
  std::optional<ui::Json> _savedTabStates;
  ui::ValueNotifier<bool> _titlebarVisible{true};
  ui::ValueNotifier<bool> _fullScreen{false};
  std::unique_ptr<URLDraggingSession> _urlDraggingSession;
  ui::Subscription _prefsSubscription;
  ui::Subscription _platformBrightnessSubscription;
  ui::Subscription _platformLocalesSubscription;
  ui::GlobalKey _navigatorKey;
};

// The running instance's window, created on first use on the instance's messenger.
ApplicationWindow& win();

}  // namespace vellora
