// One window's engine: runs one instance of the application module on its own event loop, carries
// the host's window state and input into it, renders its frames and hands them to the host.
// Everything runs on the main thread; the host's side runs on the host's loop, the module's on
// the instance's loop, and neither calls into the other directly.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/base/instance.h"
#include "toolkit/engine/binary_messenger.h"
#include "toolkit/engine/embedder_host.h"
#include "toolkit/engine/input_events.h"
#include "toolkit/engine/module_entry.h"
#include "toolkit/engine/platform_dispatcher.h"
#include "toolkit/engine/rendered_frame.h"
#include "toolkit/engine/texture_registry.h"
#include "toolkit/engine/window_state.h"
#include "toolkit/services/text_editing.h"

namespace ui {

class GlibLoopDriver;

class EngineError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct EngineOptions {
  std::string name;             // the instance's name, for logs
  ModuleEntry entry = nullptr;  // the module linked in (tests), or else
  std::string modulePath;       // the module library to load
  // A virtual clock makes the caller drive the instance's loop (tests); without one the loop uses
  // the real clock and runs from the GLib main context.
  std::shared_ptr<Clock> clock;
};

class Engine {
public:
  Engine(EmbedderHost& host, EngineOptions options);
  // Ends the instance first (its code may still send while it winds down), then the channels.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Loads the module and runs its entry on the instance; the entry's failure goes to the
  // instance's error handler. Throws EngineError when the module cannot be loaded, or on a second call.
  void run();
  bool isRunning() const { return _running; }

  Instance& instance() { return *_instance; }
  PlatformDispatcher& dispatcher() { return *_dispatcher; }
  // The host's end of the channels.
  BinaryMessenger& messenger() { return _messengers->host(); }
  TextureRegistry& textureRegistry() { return *_textures; }

  // Window and system state; each reaches the module's notifiers in order with other messages.
  void setMetrics(const WindowMetrics& metrics);
  void setLifecycleState(AppLifecycleState state);
  void setSystemSettings(const SystemSettings& settings);
  void setLocales(const std::vector<Locale>& locales);

  // The frame clock ticks: the module draws if it asked for a frame, and a new image then arrives
  // through EmbedderHost::presentFrame. Nothing is drawn when nothing asked, and nothing is
  // presented when the drawing changed nothing.
  void beginFrame(Duration frameTime);
  std::shared_ptr<const RenderedFrame> lastFrame() const { return _lastFrame; }

  // The module's view tree as it stands between frames (ViewNode::toJson: types, texts and rects
  // in window coordinates), to `done` on the host's loop; null before the module has views.
  // `done` is dropped unanswered when the engine ends first.
  void describeViews(std::function<void(const Json& tree)> done);

  void dispatchPointer(const PointerData& data);
  // `done` (on the host's loop) hears whether the module handled the key.
  void dispatchKey(const KeyEventData& data, std::function<void(bool handled)> done = nullptr);

  // The input method, to the attached text client (dropped when none is attached): a whole new
  // value, edits of the client's value (each applying to what the one before made), Enter's
  // action ("done", "newline", ...), or the end of the connection. The client refuses edits of a
  // text it no longer has and sends its state again (updateTextInput).
  void updateEditingState(const TextEditingValue& value);
  void updateEditingStateWithDeltas(const std::vector<TextEditingDelta>& deltas);
  void performTextInputAction(const std::string& action);
  void closeTextInputConnection();
  const TextInputState& textInputState() const { return _textInput; }

private:
  struct Library;

  void postToHost(Task task);
  void postToModule(Task task);
  void installHostHandlers();
  void onTextInputCall(const Json& call);
  void sendToTextClient(const std::string& method, Json args);
  void rememberValue(const TextEditingValue& value);
  void runFrame(Duration frameTime);

  EmbedderHost& _host;
  EngineOptions _options;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::unique_ptr<Library> _library;
  std::unique_ptr<Instance> _instance;
  std::unique_ptr<GlibLoopDriver> _driver;
  std::unique_ptr<BinaryMessengerPair> _messengers;
  std::unique_ptr<TextureRegistry> _textures;
  std::unique_ptr<PlatformDispatcher> _dispatcher;
  bool _running = false;
  std::uint64_t _frameCount = 0;
  std::shared_ptr<const RenderedFrame> _lastFrame;
  TextInputState _textInput;
};

}  // namespace ui
