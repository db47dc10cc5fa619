/*
 * Wraps a child in a MediaQuery that is rebuilt whenever the window's metrics, text scale,
 * brightness or clock format change. The state subscribes to these four values once, in initState,
 * and each change leads to a build that reads them all again through mediaQueryDataOf.
 */
#include "toolkit/engine/window_media_query.h"

namespace ui {
namespace {

class WindowMediaQueryWidget final : public StatefulWidget {
public:
  explicit WindowMediaQueryWidget(WidgetRef child) : child(std::move(child)) {}
  const WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

class WindowMediaQueryState final : public State<WindowMediaQueryWidget> {
  void initState() override {
    PlatformDispatcher* d = PlatformDispatcher::maybeOf();
    if (!d) return;
    // Nothing is stored here: the empty setState just asks for a build, which fetches the current
    // values itself.
    auto changed = [this] { setState({}); };
    _subscriptions.push_back(d->metrics().listen(changed));
    _subscriptions.push_back(d->textScaleFactor().listen(changed));
    _subscriptions.push_back(d->platformBrightness().listen(changed));
    _subscriptions.push_back(d->alwaysUse24HourFormat().listen(changed));
  }

  WidgetRef build(BuildContext&) override {
    PlatformDispatcher* d = PlatformDispatcher::maybeOf();
    return make<MediaQuery>(d ? mediaQueryDataOf(*d) : MediaQueryData{}, widget().child);
  }

  // The listeners capture `this`, so their subscriptions are held by the state itself.
  std::vector<Subscription> _subscriptions;
};

std::unique_ptr<StateBase> WindowMediaQueryWidget::createState() const {
  return std::make_unique<WindowMediaQueryState>();
}

}  // namespace

MediaQueryData mediaQueryDataOf(PlatformDispatcher& dispatcher) {
  const WindowMetrics& m = dispatcher.metrics().value();
  // The size stays in logical units: an 800 by 600 window at ratio 2 reports 800 by 600, not 1600
  // by 1200.
  return {.size = {m.width, m.height},
          .devicePixelRatio = m.devicePixelRatio,
          .textScaleFactor = dispatcher.textScaleFactor().value(),
          .platformBrightness = dispatcher.platformBrightness().value(),
          .alwaysUse24HourFormat = dispatcher.alwaysUse24HourFormat().value()};
}

WidgetRef WindowMediaQuery(WidgetRef child) { return make<WindowMediaQueryWidget>(std::move(child)); }

}  // namespace ui
