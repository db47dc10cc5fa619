/*
 * Keeps the module's picture of the system current from channel messages and sends the toolkit's
 * own requests out through the same messenger. The constructor registers handlers that decode a
 * message and set the matching notifier; a message that does not decode changes nothing. Clipboard
 * queries return futures that the reply completes, while the other requests expect no answer. A
 * frame request is a flag that scheduleFrame sets and takeFrameRequest clears.
 */
#include "toolkit/engine/platform_dispatcher.h"

#include <cairo.h>

#include "toolkit/base/instance_attachment.h"
#include "toolkit/engine/platform_channels.h"

namespace ui {

namespace {

// The host's clipboard, over the engine's channel.
class ChannelClipboard : public Clipboard {
public:
  explicit ChannelClipboard(PlatformDispatcher& dispatcher) : _dispatcher(dispatcher) {}
  Future<std::optional<std::string>> getText() override { return _dispatcher.getClipboardText(); }
  Future<bool> hasText() override { return _dispatcher.clipboardHasText(); }
  void setText(const std::string& text) override { _dispatcher.setClipboardText(text); }

private:
  // The dispatcher owns this object through _clipboard, so the reference holds for as long as the
  // object exists.
  PlatformDispatcher& _dispatcher;
};

}  // namespace

PlatformDispatcher::PlatformDispatcher(BinaryMessenger& messenger, TextureRegistry& textures,
                                       std::function<void()> requestFrame)
    : _messenger(messenger),
      _textures(textures),
      _requestFrame(std::move(requestFrame)),
      _textInput([this](const Json& call) { sendTextInput(call); }),
      _clipboard(std::make_unique<ChannelClipboard>(*this)) {
  _messenger.setMessageHandler(channels::kSettings, [this](std::optional<Bytes> message, BinaryReply) {
    auto settings = channels::decodeObject(message);
    if (!settings) return;
    // Each field falls back to its present value, so a message naming only "textScaleFactor"
    // leaves brightness and the clock format alone.
    _textScale.setValue((*settings)["textScaleFactor"].doubleOr(_textScale.value()));
    const Json& brightness = (*settings)["platformBrightness"];
    if (brightness.isString()) {
      // Any string other than "dark" counts as light; only a value that is no string keeps the
      // present brightness.
      _brightness.setValue(brightness.asString() == "dark" ? Brightness::dark : Brightness::light);
    }
    _use24Hour.setValue((*settings)["alwaysUse24HourFormat"].boolOr(_use24Hour.value()));
  });
  _messenger.setMessageHandler(channels::kLifecycle, [this](std::optional<Bytes> message, BinaryReply) {
    if (!message) return;
    // An unknown state name is ignored and the last known state stays.
    if (auto state = parseLifecycleState(toText(*message))) _lifecycle.setValue(*state);
  });
  _messenger.setMessageHandler(channels::kLocalization, [this](std::optional<Bytes> message, BinaryReply) {
    auto payload = channels::decodeObject(message);
    // Without a "locales" array the old list stays, whereas an array with no usable tag replaces
    // it with an empty list.
    if (!payload || !(*payload)["locales"].isArray()) return;
    std::vector<Locale> locales;
    for (const Json& tag : (*payload)["locales"].asArray()) {
      if (!tag.isString()) continue;
      if (auto locale = Locale::parse(tag.asString())) locales.push_back(*locale);
    }
    _locales.setValue(std::move(locales));
  });
  _messenger.setMessageHandler(channels::kTextInput, [this](std::optional<Bytes> message, BinaryReply) {
    if (auto call = channels::decodeObject(message)) _textInput.handleCall(*call);
  });
}

PlatformDispatcher::~PlatformDispatcher() {
  // The handlers capture `this` and the messenger is not owned here, so a message arriving later
  // would otherwise run on a destroyed dispatcher.
  for (const char* channel : {channels::kSettings, channels::kLifecycle, channels::kLocalization, channels::kTextInput}) {
    _messenger.setMessageHandler(channel, nullptr);
  }
}

PlatformDispatcher* PlatformDispatcher::maybeOf() { return findInRunningInstance<PlatformDispatcher>(); }

PlatformDispatcher& PlatformDispatcher::of() {
  PlatformDispatcher* dispatcher = maybeOf();
  if (!dispatcher) throw StateError("no engine runs the current instance");
  return *dispatcher;
}

void PlatformDispatcher::scheduleFrame() {
  // Calls made while a request is pending collapse into that one; the host is asked again only
  // after takeFrameRequest.
  if (_frameScheduled) return;
  // Set before the callback, so a nested scheduleFrame returns at the check above.
  _frameScheduled = true;
  if (_requestFrame) _requestFrame();
}

std::shared_ptr<cairo_surface_t> PlatformDispatcher::paintImage(const WindowMetrics& metrics,
                                                                const std::function<void(cairo_t*)>& paint) {
  // Cairo reports failure through the surface's status, not a null pointer, and an error surface
  // may be destroyed like any other.
  std::shared_ptr<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, metrics.pixelWidth(), metrics.pixelHeight()),
      cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw StateError("cannot create an image of " + std::to_string(metrics.pixelWidth()) + "x" +
                     std::to_string(metrics.pixelHeight()) + " pixels");
  }
  {
    // The inner block ends the context before the flush. If `paint` throws, the context and the
    // surface are both released.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    // Lets `paint` work in logical units: at a ratio of 2, a 10 unit line covers 20 pixels.
    cairo_scale(cr.get(), metrics.devicePixelRatio, metrics.devicePixelRatio);
    if (paint) paint(cr.get());
  }
  // Finishes pending drawing, so the pixels can be read directly from the image's memory.
  cairo_surface_flush(surface.get());
  return surface;
}

// Reads and clears in one step, so a scheduleFrame made after this, even while the frame is being
// drawn, asks for another frame.
bool PlatformDispatcher::takeFrameRequest() { return std::exchange(_frameScheduled, false); }

void PlatformDispatcher::setMouseCursor(const std::string& kind) {
  _messenger.send(channels::kMouseCursor,
                  channels::encode(Json::object({{"method", "activateSystemCursor"}, {"kind", kind}})), nullptr);
}

Future<std::optional<std::string>> PlatformDispatcher::getClipboardText() {
  // The reply callback holds its own copy of the completer, which keeps the result reachable after
  // this method has returned.
  Completer<std::optional<std::string>> done;
  _messenger.send(channels::kClipboard, channels::encode(Json::object({{"method", "Clipboard.getData"}})),
                  [done](std::optional<Bytes> reply) {
                    auto answer = channels::decodeObject(reply);
                    if (answer && (*answer)["text"].isString()) {
                      done.complete((*answer)["text"].asString());
                    } else {
                      // A missing reply, malformed text and a null "text" all complete the future
                      // with nothing, so the caller is not left waiting. An empty string is still
                      // a text.
                      done.complete(std::nullopt);
                    }
                  });
  return done.future();
}

Future<bool> PlatformDispatcher::clipboardHasText() {
  Completer<bool> done;
  _messenger.send(channels::kClipboard, channels::encode(Json::object({{"method", "Clipboard.hasStrings"}})),
                  [done](std::optional<Bytes> reply) {
                    auto answer = channels::decodeObject(reply);
                    // No usable answer counts as no text.
                    done.complete(answer && (*answer)["value"].boolOr(false));
                  });
  return done.future();
}

void PlatformDispatcher::setClipboardText(const std::string& text) {
  _messenger.send(channels::kClipboard, channels::encode(Json::object({{"method", "Clipboard.setData"}, {"text", text}})),
                  nullptr);
}

void PlatformDispatcher::sendTextInput(const Json& call) {
  _messenger.send(channels::kTextInput, channels::encode(call), nullptr);
}

}  // namespace ui
