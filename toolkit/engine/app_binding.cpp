/*
 * Joins the widget tree to the window's dispatcher through callbacks in both directions: metrics,
 * pointer and key data flow into the widgets, frame requests and cursor names flow out. A frame
 * tick arrives in drawFrame, which answers a surface and leaves its damage to be read afterwards.
 * The callbacks capture a bare pointer to the binding, so the destructor has to unhook them.
 */
#include "toolkit/engine/app_binding.h"

#include <cairo.h>

#include "toolkit/engine/window_media_query.h"

namespace ui {

namespace {

ViewConfiguration configurationOf(const WindowMetrics& metrics) {
  return {.size = Size{metrics.width, metrics.height}, .devicePixelRatio = metrics.devicePixelRatio};
}

}  // namespace

AppBinding::AppBinding(PlatformDispatcher& dispatcher)
    : _dispatcher(dispatcher), _widgets(configurationOf(dispatcher.metrics().value())) {
  _widgets.onFrameRequested = [this] { _dispatcher.scheduleFrame(); };
  _metrics = _dispatcher.metrics().listen([this] { _widgets.setConfiguration(configurationOf(_dispatcher.metrics().value())); });
  _dispatcher.onDrawFrame = [this](Duration frameTime, const WindowMetrics& metrics) { return drawFrame(frameTime, metrics); };
  _dispatcher.frameDamage = [this] { return _damage; };
  _input = std::make_unique<InputBinding>(_widgets);
  _input->cursors().activate = [this](const std::string& kind) { _dispatcher.setMouseCursor(kind); };
  _dispatcher.onPointerData = [this](const PointerData& data) { _input->handlePointerData(data); };
  _dispatcher.onKeyData = [this](const KeyEventData& data) { return _input->handleKeyData(data); };
}

AppBinding::~AppBinding() {
  // The dispatcher can outlive this binding, and a callback left in it would run on a destroyed
  // object. The metrics listener is not cleared here because its Subscription cancels itself.
  _dispatcher.onDrawFrame = nullptr;
  _dispatcher.frameDamage = nullptr;
  _dispatcher.onPointerData = nullptr;
  _dispatcher.onKeyData = nullptr;
  _widgets.onFrameRequested = nullptr;
  _input->cursors().activate = nullptr;
}

std::shared_ptr<cairo_surface_t> AppBinding::drawFrame(Duration frameTime, const WindowMetrics& metrics) {
  _widgets.setConfiguration(configurationOf(metrics));
  // Tells a fresh paint from the old image: 7 before and 7 after means lastFrame is still the one
  // already shown.
  const int before = _widgets.paintCount();
  _widgets.drawFrame(frameTime);
  const Image& image = _widgets.lastFrame();
  if (!image || _widgets.paintCount() == before || _widgets.lastDamage().empty()) return nullptr;  // nothing changed
  _damage = _widgets.lastDamage();
  _presented = image;
  // The added reference gives the caller its own share of the surface, released through
  // cairo_surface_destroy.
  return std::shared_ptr<cairo_surface_t>(cairo_surface_reference(image.surface()), cairo_surface_destroy);
}

AppBinding& AppBinding::ensureInitialized() {
  PlatformDispatcher& dispatcher = PlatformDispatcher::of();
  if (!dispatcher.app()) dispatcher.setApp(std::make_shared<AppBinding>(dispatcher));
  return *dispatcher.app();
}

AppBinding& runApp(WidgetRef root) {
  AppBinding& app = AppBinding::ensureInitialized();
  app.widgets().attachRootWidget(WindowMediaQuery(std::move(root)));
  return app;
}

}  // namespace ui
