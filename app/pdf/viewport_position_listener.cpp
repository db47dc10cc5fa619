/*
 * Wraps one viewport notifier so that a view hears of changes only while it is active. The
 * constructor picks the frame or the page notifier; each notification runs through onNotified to
 * handleChange, which calls the owner back. While inactive a flag is kept instead, and the owner
 * must call applyPendingChanges once active.
 */
#include "app/pdf/viewport_position_listener.h"

namespace vellora {

PDFViewportPositionListener::PDFViewportPositionListener(PDFViewport& viewport, std::string name,
                                                         std::function<bool()> isActive,
                                                         std::function<void()> onChanged,
                                                         PDFViewportPositionListenType listenType)
    : viewport(viewport),
      name(std::move(name)),
      listenType(listenType),
      _isActive(std::move(isActive)),
      _onChanged(std::move(onChanged)) {
  ui::ChangeNotifier& notifier = listenType == PDFViewportPositionListenType::position
                                     ? static_cast<ui::ChangeNotifier&>(viewport.frameNotifier())
                                     : static_cast<ui::ChangeNotifier&>(viewport.mostVisiblePageNotifier());
  _subscription = notifier.listen([this] { onNotified(); });
}

PDFViewportPositionListener::~PDFViewportPositionListener() = default;

void PDFViewportPositionListener::dispose() { _subscription = ui::Subscription(); }

void PDFViewportPositionListener::onNotified() {
  // Without an _isActive function the listener counts as active. Ten held notifications leave one
  // flag, so one replay.
  if (_isActive && !_isActive()) {
    _pendingChange = true;
    return;
  }
  handleChange();
}

void PDFViewportPositionListener::handleChange() {
  if (ignoreNext) {
    ignoreNext = false;
    return;
  }
  if (_onChanged) _onChanged();
}

void PDFViewportPositionListener::applyPendingChanges() {
  logDebug("[" + name + "] * applyPendingChanges " + (_pendingChange ? "true" : "false"));
  if (!_pendingChange) return;
  // Cleared before the callback, so a change held during it is kept.
  _pendingChange = false;
  handleChange();
}

}  // namespace vellora
