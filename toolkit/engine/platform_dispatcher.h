// The module side of one engine: what the window and the system are like now (with change
// notification), frame scheduling, raw input, and the toolkit's platform services. Module and
// toolkit code reach it through the running instance: PlatformDispatcher::of().
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"
#include "toolkit/engine/binary_messenger.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/engine/input_events.h"
#include "toolkit/engine/texture_registry.h"
#include "toolkit/engine/window_state.h"
#include "toolkit/rendering/layer.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class AppBinding;

class PlatformDispatcher {
public:
  // `requestFrame` asks the host's frame clock for a frame (the engine posts it to the host).
  PlatformDispatcher(BinaryMessenger& messenger, TextureRegistry& textures, std::function<void()> requestFrame);
  ~PlatformDispatcher();
  PlatformDispatcher(const PlatformDispatcher&) = delete;
  PlatformDispatcher& operator=(const PlatformDispatcher&) = delete;

  // The dispatcher of the running instance; null (maybeOf) or StateError (of) outside an engine.
  static PlatformDispatcher* maybeOf();
  static PlatformDispatcher& of();

  BinaryMessenger& messenger() { return _messenger; }
  TextureRegistry& textures() { return _textures; }

  ValueNotifier<WindowMetrics>& metrics() { return _metrics; }
  // None until the host reports a state.
  ValueNotifier<std::optional<AppLifecycleState>>& lifecycleState() { return _lifecycle; }
  ValueNotifier<Brightness>& platformBrightness() { return _brightness; }
  ValueNotifier<double>& textScaleFactor() { return _textScale; }
  ValueNotifier<bool>& alwaysUse24HourFormat() { return _use24Hour; }
  // The system's preferred locales, most preferred first.
  ValueNotifier<std::vector<Locale>>& locales() { return _locales; }

  // Asks for a frame: onDrawFrame runs when the host's frame clock ticks. Nothing
  // is drawn unless a frame was asked for.
  void scheduleFrame();
  bool hasScheduledFrame() const { return _frameScheduled; }

  // Set by the toolkit's binding: animations, build, layout and paint for the frame at
  // `frameTime`. Answers the window's image (metrics' pixel size, Cairo ARGB32), or null when
  // nothing changed since the last one.
  std::function<std::shared_ptr<cairo_surface_t>(Duration frameTime, const WindowMetrics& metrics)> onDrawFrame;
  // Set with onDrawFrame: where the image answered last changed, in pixels (empty: everywhere).
  std::function<std::vector<PixelRect>()> frameDamage;
  std::function<void(const PointerData& data)> onPointerData;
  // Answers whether the key was handled; an unhandled key is the host's to use.
  std::function<bool(const KeyEventData& data)> onKeyData;

  // Platform services of the toolkit itself, over its channels.
  void setMouseCursor(const std::string& kind);
  Future<std::optional<std::string>> getClipboardText();
  Future<bool> clipboardHasText();
  void setClipboardText(const std::string& text);
  // TextInput.* calls to the host's input method.
  void sendTextInput(const Json& call);
  // The window's text input (its client hears the host's TextInputClient.* calls) and clipboard;
  // the engine attaches both to the instance.
  TextInput& textInput() { return _textInput; }
  Clipboard& clipboard() { return *_clipboard; }

  // A new image of `metrics`' pixel size, cleared, with `paint` drawing in logical units.
  static std::shared_ptr<cairo_surface_t> paintImage(const WindowMetrics& metrics,
                                                     const std::function<void(cairo_t* cr)>& paint);

  // The widget binding of this window (see runApp), or null.
  AppBinding* app() const { return _app.get(); }
  void setApp(std::shared_ptr<AppBinding> app) { _app = std::move(app); }
  // Ends the widget tree; the engine does so before the instance's data goes.
  void releaseApp() { auto app = std::move(_app); }

  // The engine's side: takes the frame request, if any. False when none was pending.
  bool takeFrameRequest();

private:
  BinaryMessenger& _messenger;
  TextureRegistry& _textures;
  std::function<void()> _requestFrame;
  bool _frameScheduled = false;
  ValueNotifier<WindowMetrics> _metrics{WindowMetrics{}};
  ValueNotifier<std::optional<AppLifecycleState>> _lifecycle{std::nullopt};
  ValueNotifier<Brightness> _brightness{Brightness::light};
  ValueNotifier<double> _textScale{1.0};
  ValueNotifier<bool> _use24Hour{true};
  ValueNotifier<std::vector<Locale>> _locales{{}};
  std::shared_ptr<AppBinding> _app;
  TextInput _textInput;
  std::unique_ptr<Clipboard> _clipboard;
};

}  // namespace ui
