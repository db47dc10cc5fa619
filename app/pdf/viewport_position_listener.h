// A view's subscription to the viewport's frames (its position) or its most visible page, held
// back while the view is inactive and replayed when it becomes active again.
#pragma once

#include <functional>
#include <string>

#include "app/base/logger.h"
#include "app/pdf/viewport.h"
#include "toolkit/base/subscription.h"

namespace vellora {

class PDFViewportPositionListener : public Logging {
public:
  PDFViewportPositionListener(PDFViewport& viewport, std::string name, std::function<bool()> isActive,
                              std::function<void()> onChanged,
                              PDFViewportPositionListenType listenType = PDFViewportPositionListenType::position);
  ~PDFViewportPositionListener() override;

  PDFViewport& viewport;
  const std::string name;
  const PDFViewportPositionListenType listenType;
  // The owner sets it before moving the viewport itself.
  bool ignoreNext = false;
  bool pendingChange() const { return _pendingChange; }

  void applyPendingChanges();
  void dispose();

private:
  void onNotified();
  void handleChange();

  std::function<bool()> _isActive;
  std::function<void()> _onChanged;
  bool _pendingChange = false;
  ui::Subscription _subscription;
};

}  // namespace vellora
