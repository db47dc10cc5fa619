// The request dispatcher of the window channel: reads each request of the module, runs its
// handler and answers it, at once or when the platform is done.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/gui/config.h"
#include "host/gui/facts.h"
#include "host/gui/keys.h"
#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/gui/thumb_service.h"
#include "host/gui/window.h"
#include "host/gui/window_manager.h"

namespace gui {

namespace {

// A request that lacks a key its handler needs, or holds it with another type.
class RequestError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Gives a reference into `request`, not a copy, so the result must not outlive it. A missing key
// or a request that is no object throws, and OnMessage turns the throw into a failure reply.
const json& Required(const json& request, const char* key) {
  if (!request.is_object()) throw RequestError("the request is not an object");
  const auto it = request.find(key);
  if (it == request.end()) throw RequestError(std::string("missing key \"") + key + "\"");
  return *it;
}

[[noreturn]] void WrongType(const char* key, const char* type) {
  throw RequestError(std::string("\"") + key + "\" must be " + type);
}

std::string RequiredText(const json& request, const char* key) {
  const json& value = Required(request, key);
  if (!value.is_string()) WrongType(key, "a text");
  return value.get<std::string>();
}

bool RequiredBool(const json& request, const char* key) {
  const json& value = Required(request, key);
  if (!value.is_boolean()) WrongType(key, "a boolean");
  return value.get<bool>();
}

// Integers and fractions both pass, so 12 gives 12.0; the text "12" is refused.
double RequiredNumber(const json& request, const char* key) {
  const json& value = Required(request, key);
  if (!value.is_number()) WrongType(key, "a number");
  return value.get<double>();
}

// The bounds go to CheckedInteger; left out, they span the whole 64-bit range.
std::int64_t RequiredInteger(const json& request, const char* key,
                             std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
                             std::int64_t hi = std::numeric_limits<std::int64_t>::max()) {
  return CheckedInteger(Required(request, key), key, lo, hi);
}

float RequiredFloat(const json& request, const char* key) { return CheckedFloat(Required(request, key), key); }

// Empty when missing.
std::string TextOr(const json& request, const char* key) {
  // Only an absent key gives the empty text. A key that is present but holds null or a number
  // still throws.
  return request.contains(key) ? RequiredText(request, key) : std::string();
}

// Unlike TextOr, keeps a missing key apart from an empty text: nullopt for the first, "" for the
// second.
std::optional<std::string> OptionalText(const json& request, const char* key) {
  if (!request.contains(key)) return std::nullopt;
  return RequiredText(request, key);
}

// Any JSON; null when missing.
json AnyOrNull(const json& request, const char* key) { return request.contains(key) ? request[key] : json(); }

// The length 7 is fixed, so this works only for groups of exactly seven characters, such as
// "/Window" and "/Sentry". A shorter name compares unequal instead of failing.
bool HasPrefix(const std::string& name, const char* group) { return name.compare(0, 7, group) == 0; }

json Failure(const std::string& message) { return {{"_success", false}, {"error", message}}; }

}  // namespace

// Parses the text, runs the handler through Dispatch and sends the answer through one of two
// closures: `done` for a result, `fail` for a thrown error. Handlers may keep a copy of `done` and
// call it long after this method has returned, so it captures what it needs by value.
void Window::OnMessage(const std::string& text, ReplyCallback reply) {
  if (_closed) {
    // A closed window still answers, so the module's request is not left open.
    reply("{}");
    return;
  }
  // Shared by `fail` and `done`, and on the heap because `done` can outlive this call. Whichever
  // comes first answers: a handler that calls `done` and then throws sends no second reply.
  auto answered = std::make_shared<bool>(false);
  auto fail = [reply, answered](const std::string& message) {
    if (*answered) return;
    *answered = true;
    reply(DumpJSON(Failure(message)));
  };

  json request;
  try {
    request = ParseLimitedJSON(text);
  } catch (const std::exception& e) {
    ReportJSONError(e);
    RecordCaughtException(std::current_exception());
    fail(e.what());
    return;
  }
  // find() is meant for objects, so any other JSON is treated as not broadcast here and is refused
  // below, when "_name" is read.
  const auto broadcast_it = request.is_object() ? request.find("broadcast") : request.end();
  const bool broadcast = request.is_object() && broadcast_it != request.end() && broadcast_it->is_boolean() &&
                         broadcast_it->get<bool>();

  WeakPtr<Window> self = weak_window();
  // Holds the window weakly, since a panel or the clipboard may answer after it was destroyed; the
  // reply is then still sent, but without the broadcast.
  Done done = [self, reply, answered, text, broadcast](json result) {
    if (*answered) return;
    *answered = true;
    if (result.is_null()) result = json::object();
    // The other windows get the request text unchanged, and before the sender gets its reply. A
    // result with "_error", as for an unhandled name, is not passed on, and a request that threw
    // never comes here.
    if (broadcast && result.is_object() && !result.contains("_error")) {
      Window* sender = self.get();
      if (sender != nullptr && sender->_manager != nullptr) {
        sender->_manager->Each([sender, &text](Window& other) {
          if (&other != sender) other.Deliver(text);
        });
      }
    }
    reply(DumpJSON(result));
  };

  // A message that parses counts as a sign of life even if its handler refuses it. OnCloseTimeout
  // reads this flag to tell a busy module from a dead one.
  _closeWatch.alive = true;
  try {
    const std::string name = RequiredText(request, "_name");
    Dispatch(request, name, done);
  } catch (const RequestError& e) {
    // Required and its siblings throw this for a malformed request. The whole request is logged,
    // since the error text names only the key.
    Log(std::string("[window] bad request: ") + e.what() + ": " + DumpJSON(request));
    RecordCaughtException(std::current_exception());
    fail(e.what());
  } catch (const json::exception& e) {
    ReportJSONError(e);
    RecordCaughtException(std::current_exception());
    fail(e.what());
  } catch (const std::exception& e) {
    RecordCaughtException(std::current_exception());
    fail(e.what());
  }
}

// Picks the handler by name. The "/Window" and "/Sentry" groups return their result at once; the
// rest get `done` or call it here. Arguments are read before the platform is called, so a bad
// request throws before it has an effect.
void Window::Dispatch(const json& request, const std::string& name, Done done) {
  if (HasPrefix(name, "/Window")) {
    done(OnWindowMessage(request, name));
    return;
  }
  if (HasPrefix(name, "/Sentry")) {
    done(OnSentryMessage(request, name));
    return;
  }
  if (name == "/PopupMenu") {
    OnPopupMenu(request, std::move(done));
    return;
  }

  const json ok = json::object();
  if (name == "/Close") {
    const std::int64_t id = RequiredInteger(request, "_id");
    WeakPtr<Window> self = weak_window();
    // Close leads to the destruction of this window, so it may not run inside one of the window's
    // own methods. Posting it lets the reply below go out first, and the weak pointer covers a
    // window that has gone by then.
    RunOnMainThreadAsync(
        [self, id] {
          if (Window* window = self.get()) window->Close(id);
        },
        0);
    done(ok);
  } else if (name == "/Application.Terminate") {
    Terminate();
    done(ok);
  } else if (name == "/Print") {
    // Answered from the callback, not here, so the module's request stays open until Print calls
    // back.
    Print(*this, RequiredText(request, "url"), [done] { done(json::object()); });
  } else if (name == "/RequestReview") {
    RequestReview();
    done(ok);
  } else if (name == "/History.Load") {
    done({{"items", LoadHistoryItems()}});
  } else if (name == "/History.Clear") {
    ClearHistory();
    done(ok);
  } else if (name == "/History.Add") {
    const std::string url = RequiredText(request, "url");
    // An empty URL is acknowledged but adds nothing.
    if (!url.empty()) AddHistoryItem(url);
    done(ok);
  } else if (name == "/OpenPanel.Open") {
    const bool multiple = RequiredBool(request, "allowsMultipleSelection");
    const bool directories = RequiredBool(request, "canChooseDirectories");
    const bool files = RequiredBool(request, "canChooseFiles");
    // A missing "allowedFileTypes" goes on as null and a missing "dir" as nullopt, while the three
    // switches above are mandatory. The reply waits for the panel's callback.
    ShowOpenPanel(*this, AnyOrNull(request, "allowedFileTypes"), multiple, directories, files,
                  OptionalText(request, "dir"), [done](json items) { done({{"items", std::move(items)}}); });
  } else if (name == "/SavePanel.Open") {
    ShowSavePanel(*this, AnyOrNull(request, "allowedFileTypes"), OptionalText(request, "dir"),
                  OptionalText(request, "nameField"), [done](json items) { done({{"items", std::move(items)}}); });
  } else if (name == "/FileViewer.Open") {
    ShowFileViewer(TextOr(request, "url"));
    done(ok);
  } else if (name == "/File.Open") {
    const std::string url = TextOr(request, "url");
    if (!url.empty()) OpenFile(url);
    done(ok);
  } else if (name == "/File.IsWritableFile") {
    const std::string url = TextOr(request, "url");
    // Without a URL the answer is {} with no "writable" key, which differs from "writable": false.
    done(url.empty() ? ok : json{{"writable", IsWritableFile(url)}});
  } else if (name == "/File.GetXAttr") {
    const std::string url = TextOr(request, "url");
    const std::string key = TextOr(request, "key");
    // Both the URL and the key are needed; if either is empty the answer has no "value".
    done(url.empty() || key.empty() ? ok : json{{"value", GetFileXAttr(url, key)}});
  } else if (name == "/File.SetXAttr") {
    const std::string url = TextOr(request, "url");
    const std::string key = TextOr(request, "key");
    const std::string value = TextOr(request, "value");
    if (!url.empty() && !key.empty()) SetFileXAttr(url, key, value);
    done(ok);
  } else if (name == "/File.RemoveXAttr") {
    const std::string url = TextOr(request, "url");
    const std::string key = TextOr(request, "key");
    if (!url.empty() && !key.empty()) RemoveFileXAttr(url, key);
    done(ok);
  } else if (name == "/Menu.SetItemEnabled") {
    // Takes the same "menuItemId" and "enabled" keys that OnValidateMenuItem sends to the module.
    SetMenuItemEnabled(RequiredInteger(request, "menuItemId"), RequiredBool(request, "enabled"));
    done(ok);
  } else if (name == "/Menu.SetApplicationMenus") {
    const json& menus = Required(request, "menus");
    // Thrown as a JSON type error, not a RequestError, so OnMessage handles it in its
    // json::exception branch and reports it through ReportJSONError.
    if (!menus.is_array()) throw json::type_error::create(302, "menus must be an array", &menus);
    SetApplicationMenus(menus);
    done(ok);
  } else if (name == "/Config.Load") {
    done({{"values", LoadConfig(RequiredText(request, "name"))}});
  } else if (name == "/Config.Update") {
    const std::string config = RequiredText(request, "name");
    // Two forms: with "key" a single entry is updated, without it "values" is passed as a whole. A
    // missing "value" or "values" goes on as null.
    if (request.contains("key")) {
      UpdateConfig(config, RequiredText(request, "key"), AnyOrNull(request, "value"));
    } else {
      UpdateConfig(config, AnyOrNull(request, "values"));
    }
    done(ok);
  } else if (name == "/Config.Delete") {
    DeleteConfig(RequiredText(request, "name"));
    done(ok);
  } else if (name == "/Connection.Create") {
    // The 32-bit bounds keep the cast from changing the number: 2147483648, one above INT32_MAX,
    // lies outside them.
    const auto type = static_cast<std::int32_t>(RequiredInteger(request, "connectionType", INT32_MIN, INT32_MAX));
    const std::string params = RequiredText(request, "params");
    done({{"connectionId", CreateConnection(type, params)}});
  } else if (name == "/Test") {
    done(ok);
  } else if (name == "/Thumb.Load") {
    // The {} sent below only acknowledges the request; the outcome follows as a message of its
    // own. The service gets a weak handle because the window may close while the thumbnail is
    // being made.
    if (ThumbService* service = ThumbService::Get()) {
      service->RequestThumb(weak_handle(), request);
    } else {
      AnswerThumbLater(request);
    }
    done(ok);
  } else if (name == "/Clipboard.Read") {
    ReadClipboard(RequiredBool(request, "formatsOnly"), [done](json items) { done({{"data", std::move(items)}}); });
  } else if (name == "/Clipboard.Write") {
    WriteClipboard(AnyOrNull(request, "data"));
    done(ok);
  } else if (name == "/Clipboard.Clear") {
    ClearClipboard();
    done(ok);
  } else if (name == "/GetAvailableFontFamilies") {
    done({{"families", GetAvailableFontFamilies()}});
  } else if (name == "/LookUpDictionary") {
    const std::string text = RequiredText(request, "text");
    const double font_size = RequiredNumber(request, "fontSize");
    const json position = AnyOrNull(request, "position");
    // A position that is not a pair of numbers does not fail the request: ["10", 20] falls back to
    // a default Point and the lookup still runs. The text and the font size are mandatory.
    const bool well_formed = position.is_array() && position.size() == 2 && position[0].is_number() &&
                             position[1].is_number();
    LookUpDictionary(text, well_formed ? Point::FromJSON(position) : Point{}, font_size);
    done(ok);
  } else {
    // Returned as a result, not thrown, so it is not logged as an error, and the "_error" key
    // keeps `done` from broadcasting it.
    done({{"_error", "unhandled"}});
  }
}

// Runs the requests whose result is ready at once and returns it for Dispatch to answer. Branches
// without data of their own end in the empty object, and so does a name that matches none of them.
json Window::OnWindowMessage(const json& request, const std::string& name) {
  const json ok = json::object();
  if (name == "/Window.VeskInit") {
    // From here on OpenURLs sends events instead of parking files in the state. The files parked
    // until now travel in the reply that StartReply builds below.
    _moduleStarted = true;
    // Connections of a previous module instance are abandoned.
    ClearConnections();
    json reply = StartReply();
    // The presence of "testing" decides, not its value.
    if (reply["prefs"].is_object() && reply["prefs"].contains("testing")) EngineSetTesting();
    OnVeskInited();
    return reply;
  }
  if (name == "/Window.VeskDidCancelClosing") {
    // The module refused to close, so the running timer must no longer close the window. During a
    // quit the manager then calls the quit off for every window.
    _closeWatch.waiting = false;
    if (_manager != nullptr) _manager->WindowDidCancelClosing(this);
  } else if (name == "/Window.SaveAndHide") {
    const json& state = Required(request, "state");
    // Checked before anything changes, so a malformed state neither replaces the saved one nor
    // hides the window.
    if (!state.is_object()) WrongType("state", "an object");
    SetVeskState(state);
    Hide();
    // Its state is handed over; what is left (closing its connections) may not hold the quit up.
    if (_closeWatch.waiting) {
      // The new generation makes the timer of ShouldClose stale and starts a full new wait. If
      // that timer carries 3, this sets 4, and when the old one fires OnCloseTimeout sees 3
      // against 4 and returns. Without a close request pending, the window is just saved and
      // hidden.
      _closeWatch = {.generation = _closeWatch.generation + 1, .waiting = true, .agreed = true};
      WatchClosing();
    }
  } else if (name == "/Window.New") {
    const json& state = Required(request, "state");
    // Wraps the state under the key that StartReply reads when the new window's module starts.
    if (_manager != nullptr) _manager->CreateWindow({{keys::VESK, state}}, true);
  } else if (name == "/Window.Show") {
    Show();
  } else if (name == "/Window.Hide") {
    Hide();
  } else if (name == "/Window.Minimize") {
    Minimize();
  } else if (name == "/Window.Zoom") {
    Zoom();
  } else if (name == "/Window.TakeSnapshot") {
    const std::string path = RequiredText(request, "path");
    const float quality = RequiredFloat(request, "quality");
    // A snapshot that fails is a normal result, so nothing is thrown or logged here.
    if (!TakeSnapshot(path, quality)) return {{"_success", false}};
  } else if (name == "/Window.GetDiagnostics") {
    json diagnostics = GetDiagnostics();
    // Inserting a key into a number, text or list would throw, so anything but an object is
    // replaced before "windowCount" is added. Without a manager this window counts as the only
    // one.
    if (!diagnostics.is_object()) diagnostics = json::object();
    diagnostics["windowCount"] = _manager != nullptr ? _manager->size() : 1;
    return {{"diagnostics", diagnostics}};
  } else if (name == "/Window.ToggleFullScreen") {
    ToggleFullScreen();
  } else if (name == "/Window.SetTitlebarHeight") {
    SetTitlebarHeight(RequiredFloat(request, "height"));
  } else if (name == "/Window.SetTitlebarLayoutDirection") {
    const json rtl = AnyOrNull(request, "rtl");
    // Missing or not a boolean means false, unlike the mandatory switches of the other requests.
    SetTitlebarLayoutDirection(rtl.is_boolean() && rtl.get<bool>());
  } else if (name == "/Window.SetAppearance") {
    SetAppearance(RequiredBool(request, "dark"));
  } else if (name == "/Window.Move") {
    Move(RequiredText(request, "phase"));
  } else if (name == "/Window.CheckForUpdates") {
    CheckForUpdates();
  } else if (name == "/Window.ShowSystemMenu") {
    ShowSystemMenu(RequiredBool(request, "atPointer"));
  } else if (name == "/Window.SetTitle") {
    set_title(RequiredText(request, "title"));
  }
  return ok;
}

// The module waits for every thumbnail without a time-out, so a request that no worker will take
// still gets its later answer, after the direct reply.
void Window::AnswerThumbLater(const json& request) {
  // The id goes back as "_to", so the module can match this message to its request; without an
  // "_id" it is null.
  const json id = request.is_object() ? request.value("_id", json()) : json();
  json answer = {{"_name", "RE:/Thumb.Load"}, {"_to", id}, {"seconds", 0.0}, {"_success", false},
                 {"_error", "the thumbnail service is not running"}};
  WeakPtr<Window> self = weak_window();
  // Posted so that Dispatch can send its direct {} first. Send is used because that reply uses up
  // the request's one answer.
  RunOnMainThreadAsync(
      [self, answer] {
        if (Window* window = self.get()) window->Send(answer);
      },
      0);
}

json Window::OnSentryMessage(const json& request, const std::string& name) {
  if (name == "/Sentry.SetLastPDFDocumentURL") SetLastPDFDocumentURL(RequiredText(request, "url"));
  return json::object();
}

void Window::OnPopupMenu(const json& request, Done done) {
  const json& menu = Required(request, "menu");
  // A given position is converted from window to screen coordinates; without one the menu opens at
  // the mouse.
  const Point position =
      request.contains("position") ? ConvertPointToScreen(Point::FromJSON(request["position"])) : GetMouseLocation();
  PopupMenu(*this, menu, position, [done](std::string intent) { done({{"intent", std::move(intent)}}); });
}

// Builds the answer to "/Window.VeskInit": a copy of the module's saved state with the host's
// values laid over it. The host's values are written last, so a stale "prefs" or "windowIndex" in
// the saved state cannot win.
json Window::StartReply() {
  const json& vesk = (*_state)[keys::VESK];
  json reply = vesk.is_object() ? vesk : json::object();
  json prefs = LoadConfig("prefs");
  reply["productIdentifier"] = GetProductIdentifier();
  reply["deviceSN"] = GetDeviceSN();
  reply["appVersion"] = GetAppVersion();
  reply["windowIndex"] = _windowIndex;
  reply["windowNumber"] = window_number();
  reply["isNonSandboxed"] = true;
  reply["prefs"] = prefs.is_object() ? prefs : json::object();
  reply["userName"] = GetUserName();
  reply["debugMode"] = IsDebugMode();
  // Waiting files are handed over once. Erasing them keeps a module that starts again in this
  // window from opening them a second time.
  if (const auto it = _state->find(keys::OPEN_URLS); it != _state->end()) {
    if (it->is_array() && !it->empty()) reply[keys::OPEN_URLS] = *it;
    _state->erase(it);
  }
  reply["legacyV3"] = GetLegacyV3InitParams();
  return reply;
}

// Drags the window in phases: "start" notes where the mouse and the window are, and each "update"
// places the window by the total distance since then, so rounding does not add up. If the platform
// took over the drag, updates are ignored.
void Window::Move(const std::string& phase) {
  if (phase == "start") {
    _nativeMove = BeginNativeDrag();
    if (!_nativeMove) {
      _moveStartMouse = GetMouseLocation();
      _moveStartOrigin = rect().origin();
    }
  } else if (phase == "update" && !_nativeMove) {
    const Point mouse = GetMouseLocation();
    const auto dx = static_cast<float>(mouse.x - _moveStartMouse.x);
    const auto dy = static_cast<float>(mouse.y - _moveStartMouse.y);
    // Read anew on each update, so a size that changed during the drag is kept.
    const Rect current = rect();
    // The screen's y grows upwards, the window's downwards.
    set_rect({_moveStartOrigin.x + dx, _moveStartOrigin.y - dy, current.width, current.height});
  }
}

}  // namespace gui
