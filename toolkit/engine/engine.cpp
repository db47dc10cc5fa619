/*
 * Runs one module beside its host, with each side's work on its own loop. Host calls are posted to
 * the module's loop or sent as channel messages, and frames and results are posted back; only
 * run() and the destructor enter module code directly. A frame is drawn when the host calls
 * beginFrame and the module has asked for one. The text input state is the host side's copy of the
 * focused client: channel calls from the module change it, and the host's own edits are recorded
 * in it as they are sent.
 */
#include "toolkit/engine/engine.h"

#include <cairo.h>
#include <dlfcn.h>

#include "toolkit/base/errors.h"
#include "toolkit/base/glib_loop_driver.h"
#include "toolkit/engine/input_injector.h"
#include "toolkit/engine/platform_channels.h"
#include "toolkit/painting/matrix4.h"
#include "toolkit/services/text_input_protocol.h"
#include "toolkit/widgets/introspection.h"

namespace ui {

// Owns a dlopen handle, so a failure partway through run() closes the library by unwinding. The
// handle stays null when loading failed, and then nothing is closed.
struct Engine::Library {
  void* handle = nullptr;
  ~Library() {
    if (handle) dlclose(handle);
  }
};

namespace {

// Only a value held as an integer counts: a missing key, a string or a double such as 3.0 gives
// the fallback.
int intAt(const Json& call, std::string_view key, int fallback) {
  return static_cast<int>(call[key].intOr(fallback));
}

Rect rectAt(const Json& call) {
  return Rect::fromLTWH(call["x"].doubleOr(0), call["y"].doubleOr(0), call["width"].doubleOr(0),
                        call["height"].doubleOr(0));
}

Matrix4 matrixOf(const std::array<double, 16>& m) {
  Matrix4 out;
  // The input is column-major, so entry 13 lands in row 1, column 3, the vertical translation.
  for (int i = 0; i < 16; ++i) out(i % 4, i / 4) = m[i];
  return out;
}


}  // namespace

Engine::Engine(EmbedderHost& host, EngineOptions options) : _host(host), _options(std::move(options)) {
  std::shared_ptr<Clock> clock = _options.clock ? _options.clock : realClock();
  _instance = std::make_unique<Instance>(clock, _options.name);
  // A virtual clock gets no driver, so GLib does not run the loop and whoever controls that clock
  // has to.
  if (!clock->isVirtual()) _driver = std::make_unique<GlibLoopDriver>(_instance->loop());
  _messengers = std::make_unique<BinaryMessengerPair>(host.hostLoop(), _instance->loop());
  _textures = std::make_unique<TextureRegistry>(_instance->loop());
  // The request comes from inside module code, so it is posted: the host must only be called on
  // its own loop.
  _dispatcher = std::make_unique<PlatformDispatcher>(_messengers->module(), *_textures,
                                                     [this] { postToHost([this] { _host.scheduleFrame(); }); });
  _instance->attach(_dispatcher.get());
  _instance->attach<TextInput>(&_dispatcher->textInput());
  _instance->attach<Clipboard>(&_dispatcher->clipboard());
  installHostHandlers();
}

Engine::~Engine() {
  *_alive = false;
  {
    // The widget tree ends first, as the module's work, while the module's data still exists.
    EventLoop::Scope scope(_instance->loop());
    _dispatcher->releaseApp();
  }
  // The driver was built on the instance's loop, so it goes before the instance that owns that
  // loop.
  _driver.reset();
  _instance.reset();  // module code may use the dispatcher and channels while it winds down
  _dispatcher.reset();
  _textures.reset();
  _messengers.reset();
  _library.reset();  // last: the module's code must be gone before its library
}

void Engine::run() {
  if (_running) throw EngineError("the engine already runs its module");
  ModuleEntry entry = _options.entry;
  if (!entry) {
    auto library = std::make_unique<Library>();
    // RTLD_NOW resolves the module's functions at load time, so a missing symbol fails here with a
    // message instead of at some later call. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded afterwards.
    library->handle = dlopen(_options.modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
      const char* why = dlerror();
      throw EngineError("cannot load the module " + _options.modulePath + ": " + (why ? why : "unknown error"));
    }
    entry = reinterpret_cast<ModuleEntry>(dlsym(library->handle, kModuleEntrySymbol));
    if (!entry) throw EngineError("the module " + _options.modulePath + " has no entry " + kModuleEntrySymbol);
    // Stored only once the entry is found. Until then the local pointer owns the library, and a
    // throw closes it and leaves _running false, so run() can be called again.
    _library = std::move(library);
  }
  _running = true;
  EventLoop& loop = _instance->loop();
  EventLoop::Scope scope(loop);
  try {
    entry();
  } catch (...) {
    // An exception from the entry goes to the loop's error reporting and not to the caller of
    // run(). The engine still counts as running afterwards.
    loop.reportError(std::current_exception());
  }
}

// Queued tasks capture a bare engine pointer, so the flag is checked just before each one runs.
// The weak pointer covers an engine that is gone; the flag's value covers one still inside its
// destructor, where the pointer can still be locked. A task that fails the check is dropped
// silently.
void Engine::postToHost(Task task) {
  _host.hostLoop().post([alive = std::weak_ptr<bool>(_alive), task = std::move(task)] {
    if (auto a = alive.lock(); a && *a) task();
  });
}

void Engine::postToModule(Task task) {
  _instance->loop().post([alive = std::weak_ptr<bool>(_alive), task = std::move(task)] {
    if (auto a = alive.lock(); a && *a) task();
  });
}

void Engine::setMetrics(const WindowMetrics& metrics) {
  postToModule([this, metrics] {
    // Compared inside the task, against what the module holds by then, so repeated reports of one
    // size cause a single redraw.
    if (_dispatcher->metrics().value() == metrics) return;
    _dispatcher->metrics().setValue(metrics);
    _dispatcher->scheduleFrame();  // the window must be drawn at its new size
  });
}

void Engine::setLifecycleState(AppLifecycleState state) {
  // With a null callback the reply is ignored, so the caller never learns whether the module
  // handled the message. The other settings calls work the same way.
  messenger().send(channels::kLifecycle, toBytes(lifecycleStateName(state)), nullptr);
}

void Engine::setSystemSettings(const SystemSettings& settings) {
  Json payload = Json::object({
      {"textScaleFactor", settings.textScaleFactor},
      {"platformBrightness", settings.platformBrightness == Brightness::dark ? "dark" : "light"},
      {"alwaysUse24HourFormat", settings.alwaysUse24HourFormat},
  });
  messenger().send(channels::kSettings, channels::encode(payload), nullptr);
}

void Engine::setLocales(const std::vector<Locale>& locales) {
  Json tags = Json::array();
  for (const auto& locale : locales) tags.push_back(locale.toLanguageTag());
  messenger().send(channels::kLocalization, channels::encode(Json::object({{"locales", tags}})), nullptr);
}

void Engine::beginFrame(Duration frameTime) {
  postToModule([this, frameTime] { runFrame(frameTime); });
}

void Engine::runFrame(Duration frameTime) {
  // Takes the request before drawing, so a tick that nobody asked for ends here and the module's
  // draw callback is not run.
  if (!_dispatcher->takeFrameRequest()) return;
  const WindowMetrics metrics = _dispatcher->metrics().value();
  // The request is already used up at this point. With an empty window that loses nothing, because
  // setMetrics asks for a new frame when the size changes.
  if (metrics.isEmpty() || !_dispatcher->onDrawFrame) return;  // nothing to draw on, or nothing to draw
  std::shared_ptr<cairo_surface_t> surface = _dispatcher->onDrawFrame(frameTime, metrics);
  if (!surface) return;  // nothing changed
  if (cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32) {
    throw EngineError("a frame must be an ARGB32 image");
  }
  // Read after onDrawFrame because drawing is what fills it in: AppBinding stores the damage of
  // the image it has just answered.
  std::vector<PixelRect> damage = _dispatcher->frameDamage ? _dispatcher->frameDamage() : std::vector<PixelRect>{};
  // The counter advances only for frames that are handed on. A tick that ends early leaves no gap,
  // so frame 4 is followed by 5 however many idle ticks lie between.
  auto frame = std::make_shared<const RenderedFrame>(RenderedFrame{std::move(surface), metrics, ++_frameCount, std::move(damage)});
  // The task holds its own share of the frame, and _lastFrame is set on the host's loop together
  // with the presentation, so the two agree there.
  postToHost([this, frame] {
    _lastFrame = frame;
    _host.presentFrame(frame);
  });
}

void Engine::describeViews(std::function<void(const Json& tree)> done) {
  postToModule([this, done = std::move(done)] {
    Element* root = windowRootElement();
    // The tree is turned into plain JSON on the module's loop, so the host never touches live
    // elements. Without a root, done receives a null value.
    Json tree = root ? describeTree(*root).toJson() : Json();
    postToHost([done, tree = std::move(tree)] { done(tree); });
  });
}

void Engine::dispatchPointer(const PointerData& data) {
  postToModule([this, data] {
    if (_dispatcher->onPointerData) _dispatcher->onPointerData(data);
  });
}

void Engine::dispatchKey(const KeyEventData& data, std::function<void(bool)> done) {
  // Two hops: the handler runs on the module's loop and done on the host's. Without a handler the
  // key counts as not handled; if the engine is destroyed in between, done is not called at all.
  postToModule([this, data, done = std::move(done)] {
    const bool handled = _dispatcher->onKeyData ? _dispatcher->onKeyData(data) : false;
    if (done) postToHost([done, handled] { done(handled); });
  });
}

void Engine::installHostHandlers() {
  BinaryMessenger& host = messenger();
  host.setMessageHandler(channels::kMouseCursor, [this](std::optional<Bytes> message, BinaryReply reply) {
    auto call = channels::decodeObject(message);
    // Returning without a reply drops the last copy of it, so the sender hears nullopt. The
    // clipboard handler treats unknown methods in the same way.
    if (!call || (*call)["method"].stringOr("") != "activateSystemCursor") return;
    _host.setCursor((*call)["kind"].stringOr("default"));
    reply(channels::encode(Json::object()));
  });
  host.setMessageHandler(channels::kClipboard, [this](std::optional<Bytes> message, BinaryReply reply) {
    auto call = channels::decodeObject(message);
    if (!call) return;
    const std::string method = (*call)["method"].stringOr("");
    if (method == "Clipboard.getData") {
      // The callback keeps a copy of the reply, so the host may answer long after this handler has
      // returned. An empty text stays a string, while a clipboard without text is sent as null.
      _host.readClipboardText([reply](std::optional<std::string> text) {
        reply(channels::encode(Json::object({{"text", text ? Json(*text) : Json()}})));
      });
    } else if (method == "Clipboard.hasStrings") {
      _host.clipboardHasText([reply](bool has) { reply(channels::encode(Json::object({{"value", has}}))); });
    } else if (method == "Clipboard.setData" && (*call)["text"].isString()) {
      _host.writeClipboardText((*call)["text"].asString());
      reply(channels::encode(Json::object()));
    }
  });
  host.setMessageHandler(channels::kTextInput, [this](std::optional<Bytes> message, BinaryReply reply) {
    if (auto call = channels::decodeObject(message)) onTextInputCall(*call);
    // Sent even for a message that could not be decoded or a method that is unknown, unlike in the
    // two handlers above.
    reply(channels::encode(Json::object()));
  });
}

void Engine::onTextInputCall(const Json& call) {
  namespace ti = textinput;
  const std::string method = call["method"].stringOr("");
  // Changes are made on a copy, so that the comparison at the end can tell whether the host needs
  // to hear of them.
  TextInputState next = _textInput;
  if (method == ti::kSetClient) {
    // A new client starts from defaults, so no text, selection or caret of the previous one
    // remains, and it stays inactive until it is shown.
    next = TextInputState{};
    next.client = intAt(call, "client", 0);
    next.inputType = call["inputType"].stringOr("text");
    next.obscured = call["obscureText"].boolOr(false);
    next.inputAction = call["inputAction"].stringOr("done");
  } else if (method == ti::kClearClient) {
    next = TextInputState{};
  } else if (method == ti::kShow) {
    // Client 0 means none is attached, so a show without a client leaves the state inactive.
    next.active = next.client != 0;
  } else if (method == ti::kHide) {
    next.active = false;
  } else if (method == ti::kSetEditingState) {
    next.text = call["text"].stringOr("");
    next.selectionBase = intAt(call, "selectionBase", -1);
    next.selectionExtent = intAt(call, "selectionExtent", -1);
    next.composingBase = intAt(call, "composingBase", -1);
    next.composingExtent = intAt(call, "composingExtent", -1);
  } else if (method == ti::kSetEditableSizeAndTransform) {
    next.editableWidth = call["width"].doubleOr(0);
    next.editableHeight = call["height"].doubleOr(0);
    const Json& m = call["transform"];
    if (m.isArray() && m.size() == 16) {
      // An entry that is not a number falls back to the identity matrix, whose ones sit at 0, 5,
      // 10 and 15. An array of another length leaves the old transform in place.
      for (std::size_t i = 0; i < 16; ++i) next.transform[i] = m[static_cast<int>(i)].doubleOr(i % 5 == 0 ? 1 : 0);
    }
  } else if (method == ti::kSetCaretRect || method == ti::kSetComposingRect) {
    // The host places candidate windows in window coordinates.
    const Rect r = matrixOf(next.transform).transformRect(rectAt(call));
    if (method == ti::kSetCaretRect) {
      next.caretX = r.left, next.caretY = r.top, next.caretWidth = r.width(), next.caretHeight = r.height();
    } else {
      next.composingX = r.left, next.composingY = r.top, next.composingWidth = r.width(), next.composingHeight = r.height();
    }
  } else {
    return;
  }
  // A call that changes nothing is not passed on. This also absorbs a client that sends back
  // exactly the text and selection already recorded here.
  if (next == _textInput) return;
  _textInput = std::move(next);
  _host.updateTextInput(_textInput);
}

void Engine::sendToTextClient(const std::string& method, Json args) {
  if (_textInput.client == 0) return;  // nobody to type into
  Json call = Json::object({{"method", method}, {"client", _textInput.client}});
  // Members of args are merged beside method and client, and one with either of those names would
  // replace it. args must be an object, or asObject throws.
  for (auto& [key, value] : args.asObject()) call.set(key, std::move(value));
  messenger().send(channels::kTextInput, channels::encode(call), nullptr);
}

void Engine::updateEditingState(const TextEditingValue& value) {
  if (_textInput.client == 0) return;
  // Edits go to the module first and are then recorded without calling updateTextInput, since the
  // host made them itself. If the client later reports a different text, onTextInputCall sees the
  // difference and tells the host.
  sendToTextClient(textinput::kUpdateEditingState, textinput::encodeValue(value));
  rememberValue(value);
}

void Engine::updateEditingStateWithDeltas(const std::vector<TextEditingDelta>& deltas) {
  if (deltas.empty() || _textInput.client == 0) return;
  sendToTextClient(textinput::kUpdateEditingStateWithDeltas, Json::object({{"deltas", textinput::encodeDeltas(deltas)}}));
  // The client does not echo what the host told it: the host's view must follow by itself, or
  // its next edits would be made for an old text.
  TextEditingValue value{toUtf16(_textInput.text),
                         {_textInput.selectionBase, _textInput.selectionExtent},
                         {_textInput.composingBase, _textInput.composingExtent}};
  // Each delta applies to the result of the one before, so their order matters. The work is done
  // on a local value: if the third of four fails, _textInput keeps the state from before the
  // first.
  try {
    for (const auto& d : deltas) value = d.apply(value);
  } catch (const FormatException&) {
    return;  // the client refuses them too, and sends its state again
  }
  rememberValue(value);
}

// Text is stored as UTF-8, but the offsets stay in UTF-16 units: after one emoji outside the basic
// plane the caret is at 2, though the text takes 4 bytes.
void Engine::rememberValue(const TextEditingValue& value) {
  _textInput.text = value.textUtf8();
  _textInput.selectionBase = value.selection.baseOffset;
  _textInput.selectionExtent = value.selection.extentOffset;
  _textInput.composingBase = value.composing.start;
  _textInput.composingExtent = value.composing.end;
}

void Engine::performTextInputAction(const std::string& action) {
  sendToTextClient(textinput::kPerformAction, Json::object({{"action", action}}));
}

void Engine::closeTextInputConnection() {
  // Sent before the state is reset, because sendToTextClient takes the client's id from that state
  // and sends nothing once it is 0.
  sendToTextClient(textinput::kOnConnectionClosed, Json::object());
  if (_textInput.client == 0) return;
  _textInput = TextInputState{};
  _host.updateTextInput(_textInput);
}

}  // namespace ui
