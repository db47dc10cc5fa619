// The window's requests to the host: one operation per request.
#include <fstream>
#include <iterator>

#include "app/base/json_ex.h"
#include "app/l10n/localizations_widget.h"
#include "app/base/pdf_date.h"
#include "app/base/temp_path.h"
#include "app/base/within.h"
#include "app/window/application_window.h"
#include "toolkit/base/errors.h"
#include "toolkit/widgets/element.h"

namespace vellora {
namespace {

// The time-out text in diagnostics() spells out the seconds itself, so change both together.
constexpr auto kDiagnosticsTimeout = std::chrono::seconds(3);

// The last return is reached only by a value outside the enumerators.
const char* phaseName(MoveWindowPhase phase) {
  switch (phase) {
    case MoveWindowPhase::start: return "start";
    case MoveWindowPhase::update: return "update";
    case MoveWindowPhase::end: return "end";
  }
  return "end";
}

}  // namespace

// Puts the request name and the payload fields side by side in one flat map: setTitlebarHeight(28)
// sends _name "/Window.SetTitlebarHeight" and height 28. Payloads must therefore keep clear of the
// key "_name", and one that is not an object adds nothing. The payload is taken by value so that
// its fields can be moved.
ui::Future<NativeMessage> ApplicationWindow::_send(const std::string& name, ui::Json payload) {
  ui::Json map = ui::Json::object({{"_name", name}});
  if (payload.isObject()) {
    for (auto& [key, value] : payload.asObject()) map.set(key, std::move(value));
  }
  return _channel->send(std::move(map));
}

// This and the requests below drop the future of _send(), so they return without waiting and the
// caller learns nothing of the outcome.
void ApplicationWindow::zoomWindow() { ui::unawaited(_send("/Window.Zoom")); }
void ApplicationWindow::minimizeWindow() { ui::unawaited(_send("/Window.Minimize")); }
void ApplicationWindow::toggleFullScreen() { ui::unawaited(_send("/Window.ToggleFullScreen")); }
void ApplicationWindow::checkForUpdates() { ui::unawaited(_send("/Window.CheckForUpdates")); }
void ApplicationWindow::showSystemMenu(bool atPointer) {
  ui::unawaited(_send("/Window.ShowSystemMenu", ui::Json::object({{"atPointer", atPointer}})));
}
void ApplicationWindow::moveWindow(MoveWindowPhase phase) {
  ui::unawaited(_send("/Window.Move", ui::Json::object({{"phase", phaseName(phase)}})));
}
void ApplicationWindow::setTitlebarHeight(double height) {
  ui::unawaited(_send("/Window.SetTitlebarHeight", ui::Json::object({{"height", height}})));
}
void ApplicationWindow::setTitlebarLayoutDirection(bool rtl) {
  ui::unawaited(_send("/Window.SetTitlebarLayoutDirection", ui::Json::object({{"rtl", rtl}})));
}
// updateBrightness() calls this only when the computed brightness changes.
void ApplicationWindow::setAppearance(bool dark) {
  ui::unawaited(_send("/Window.SetAppearance", ui::Json::object({{"dark", dark}})));
}
void ApplicationWindow::terminate() { ui::unawaited(_send("/Application.Terminate")); }
void ApplicationWindow::requestReview() { ui::unawaited(_send("/RequestReview")); }
void ApplicationWindow::printDocument(const std::string& path) {
  ui::unawaited(_send("/Print", ui::Json::object({{"url", path}})));
}
void ApplicationWindow::showFileViewer(const std::string& path) {
  ui::unawaited(_send("/FileViewer.Open", ui::Json::object({{"url", path}})));
}
void ApplicationWindow::openFile(const std::string& path) {
  ui::unawaited(_send("/File.Open", ui::Json::object({{"url", path}})));
}

// The returned future is already complete: awaiting it means that the request was issued, not that
// the host has written the clipboard.
ui::Future<void> ApplicationWindow::writeClipboard(const ui::Json& items) {
  ui::unawaited(_send("/Clipboard.Write", ui::Json::object({{"data", items}})));
  return ui::Future<void>::value();
}

ui::Future<void> ApplicationWindow::clearClipboard() {
  ui::unawaited(_send("/Clipboard.Clear"));
  return ui::Future<void>::value();
}

// An exception while building or sending the payload is turned into a failed future, so callers
// handle errors in one place instead of also guarding the call itself.
ui::Future<void> ApplicationWindow::lookupDictionary(const std::string& text, Offset position, double fontSize) {
  try {
    ui::Json payload =
        ui::Json::object({{"text", text}, {"position", JSONOffset::toJSON(position)}, {"fontSize", fontSize}});
    ui::unawaited(_send("/LookUpDictionary", std::move(payload)));
    return ui::Future<void>::value();
  } catch (...) {
    return ui::Future<void>::error(std::current_exception());
  }
}

// The image travels through a temporary file: the host is given a fresh path, and once it has
// replied the file is read into memory and deleted. None means the host reported failure, while a
// reported success without a readable file throws.
ui::Future<std::optional<std::string>> ApplicationWindow::takeSnapshot(std::optional<double> quality) {
  const std::string path = generateUniqueTemporaryPath();
  const double ratio = _collaborators.devicePixelRatio ? _collaborators.devicePixelRatio() : 1.0;
  // An explicit quality wins. Otherwise the pixel ratio decides: a ratio of 2 gives 0.2, and a
  // ratio of 1, also used when the hook is unset, gives 0.4.
  const double q = quality ? *quality : (ratio > 1 ? 0.2 : 0.4);
  ui::Json payload = ui::Json::object({{"path", path}, {"quality", q}});
  NativeMessage reply = co_await _send("/Window.TakeSnapshot", std::move(payload));
  const ui::Json& success = reply["_success"];
  // Only an explicit false counts as failure; a reply with no "_success", or one that is not a
  // boolean, is treated as taken.
  const bool taken = !(success.isBool() && !success.asBool());
  std::optional<std::string> bytes;
  if (taken) {
    std::ifstream in(path, std::ios::binary);
    if (in) bytes = std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The bytes are all the caller gets; the file (even a half-written one) would only pile up.
  std::error_code ignored;
  // The overload with an error code does not throw on a file system error, such as a failed
  // delete, so the result is still delivered.
  std::filesystem::remove(path, ignored);
  if (taken && !bytes) {
    throw std::filesystem::filesystem_error("cannot read the snapshot", path,
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  co_return bytes;
}

// Standard exceptions, the time-out included, are logged and become an empty object, so callers
// can use the result without handling a missing host answer.
ui::Future<ui::Json> ApplicationWindow::diagnostics() {
  try {
    // At most 3 seconds: whichever comes first, the reply or the time-out.
    std::optional<NativeMessage> message = co_await within(_send("/Window.GetDiagnostics"), kDiagnosticsTimeout);
    // Caught by the handler just below, which gives the time-out the same outcome as a failed
    // request.
    if (!message) throw ui::StateError("time-out after 3 seconds");
    const ui::Json& value = (*message)["diagnostics"];
    co_return value.isObject() ? value : ui::Json::object();
  } catch (const std::exception& e) {
    Logger::warn(std::string("[feedback] 原生环境信息没取到: ") + e.what());
  }
  co_return ui::Json::object();
}

ui::Future<std::vector<std::string>> ApplicationWindow::showOpenPanel(OpenPanelOptions options) {
  ui::Json payload = ui::Json::object({{"allowedFileTypes", textList(options.allowedFileTypes)},
                                       {"allowsMultipleSelection", options.allowsMultipleSelection},
                                       {"canChooseDirectories", options.canChooseDirectories},
                                       {"canChooseFiles", options.canChooseFiles}});
  // The key is left out entirely when no directory was given, rather than sent as an empty value.
  if (options.dir) payload.set("dir", *options.dir);
  NativeMessage reply = co_await _send("/OpenPanel.Open", std::move(payload));
  std::vector<std::string> paths;
  // A reply without an "items" array gives an empty list, not an error.
  const ui::Json& items = reply["items"];
  if (items.isArray()) {
    for (const auto& item : items.asArray()) paths.push_back(item.asString());
  }
  co_return paths;
}

ui::Future<std::optional<std::string>> ApplicationWindow::showSavePanel(std::vector<std::string> allowedFileTypes,
                                                                        std::optional<std::string> dir,
                                                                        std::optional<std::string> name) {
  ui::Json payload = ui::Json::object({{"allowedFileTypes", textList(allowedFileTypes)}});
  if (dir) payload.set("dir", *dir);
  if (name) payload.set("nameField", *name);
  NativeMessage reply = co_await _send("/SavePanel.Open", std::move(payload));
  const ui::Json& items = reply["items"];
  // No array or an empty one means no path was chosen. Otherwise only the first item counts, and
  // an item that is not text becomes the empty text, so callers can meet an empty path as well as
  // none.
  if (!items.isArray() || items.empty()) co_return std::nullopt;
  // The typed zero selects access by position; a bare 0 is also a null pointer constant and could
  // match an overload that takes a text key.
  co_return items[std::size_t{0}].stringOr("");
}

ui::Future<std::vector<ui::Json>> ApplicationWindow::readClipboard(bool formatsOnly) {
  ui::Json payload = ui::Json::object({{"formatsOnly", formatsOnly}});
  NativeMessage reply = co_await _send("/Clipboard.Read", std::move(payload));
  std::vector<ui::Json> items;
  const ui::Json& data = reply["data"];
  if (data.isArray()) {
    for (const auto& item : data.asArray()) {
      // Entries that are not objects are dropped, which also means isClipboardEmpty() does not
      // count them.
      if (item.isObject()) items.push_back(item);
    }
  }
  co_return items;
}

ui::Future<bool> ApplicationWindow::isClipboardEmpty() {
  std::vector<ui::Json> items = co_await readClipboard(true);
  co_return items.empty();
}

ui::Future<bool> ApplicationWindow::isWritableFile(const std::string& path) {
  // An empty path is answered with true without asking the host.
  if (path.empty()) co_return true;
  ui::Json payload = ui::Json::object({{"url", path}});
  NativeMessage reply = co_await _send("/File.IsWritableFile", std::move(payload));
  const ui::Json& success = reply["_success"];
  if (success.isBool() && !success.asBool()) co_return false;
  // Strict on purpose of the type: a missing value, the number 1 or the text "true" all give
  // false, and only a boolean true passes.
  co_return reply["writable"] == ui::Json(true) && reply["writable"].isBool();
}

ui::Future<std::int64_t> ApplicationWindow::createConnection(int connectionType, const ui::Json& params) {
  // The parameters go out as one serialized JSON text, not as a nested object, so the receiver has
  // to parse them.
  ui::Json payload = ui::Json::object({{"connectionType", connectionType}, {"params", params.dump()}});
  NativeMessage reply = co_await _send("/Connection.Create", std::move(payload));
  co_return reply["connectionId"].asInt();  // a reply without an integer id fails here
}

// Sends the menu, waits for the choice and resolves the returned name in three steps: an entry of
// the menu, then the caller's action for that intent, then the general dispatch. The menu and
// actions are taken by value because they are needed again after the wait.
ui::Future<std::optional<std::string>> ApplicationWindow::popupNativeMenu(ui::BuildContext* context, Offset position,
                                                                          NativeMenuData menu,
                                                                          ui::ActionMap actions) {
  const AppLocalizations* table = context ? AppLocalizations::of(ContextLocalizations(*context)) : nullptr;
  ui::Json packed = packMenu(menu, table, true);
  // The menu is placed 8 units below the given point: (100, 40) is sent as (100, 48).
  ui::Json payload = ui::Json::object({{"menu", std::move(packed)}, {"position", JSONOffset::toJSON(position + Offset{0, 8})}});
  // The menu is modal for the user, not for the tree: the caller's view may go while it is open.
  const ui::WeakElement caller = context ? context->weak() : ui::WeakElement();
  NativeMessage reply = co_await _send("/PopupMenu", std::move(payload));
  // From here on a vanished view counts as no context, so neither the action nor the dispatch
  // receives a dangling pointer.
  if (context && !caller.get()) context = nullptr;
  const ui::Json& chosen = reply["intent"];
  if (!chosen.isString()) co_return std::nullopt;
  const std::string name = chosen.asString();
  ui::IntentRef intent = menu.findIntent(name);
  // The name is handed back for the caller to interpret, which includes the empty text when
  // nothing was chosen.
  if (!intent) co_return name;
  // The key is the type of the intent object itself, so an action must be registered under that
  // class to be found. An entry holding no action is passed over and the general dispatch below is
  // used.
  if (auto it = actions.find(std::type_index(typeid(*intent))); it != actions.end() && it->second) {
    it->second->invoke(*intent, context);
    co_return std::nullopt;
  }
  // Only while the root view is there; the menu may outlive it.
  if (isContextReady() && _collaborators.dispatchIntent) _collaborators.dispatchIntent(intent, context);
  co_return std::nullopt;
}

void ApplicationWindow::setApplicationMenus(ui::Json menus) {
  ui::unawaited(_send("/Menu.SetApplicationMenus", ui::Json::object({{"menus", std::move(menus)}})));
}

void ApplicationWindow::printInternalStates() { Logger::warn("***************** Internal States *****************\n"); }

void ApplicationWindow::throwException() {
  // Thrown straight to the caller; the current time in the text tells one test exception from
  // another.
  throw std::runtime_error("Debug Exception " + PDFDate::toShortString(DateTime::now()));
}

// Only sends a request to the host; the call itself returns normally.
void ApplicationWindow::crash() { ui::unawaited(_send("/Debug.Crash")); }

}  // namespace vellora
