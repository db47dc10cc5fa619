// A short text that appears in the root overlay, below (or above) its child, once the mouse has
// rested on the child for a while; it goes when the mouse leaves or presses. Code can show and hide
// it through its state (a GlobalKey on the Tooltip finds it); a manual one shows only then.
#pragma once

#include <chrono>
#include <string>

#include "toolkit/widgets/framework.h"

namespace ui {

enum class TooltipTriggerMode { hover, manual };

struct TooltipProps {
  std::string message;
  std::chrono::milliseconds waitDuration{500};  // of hovering before it shows
  TooltipTriggerMode triggerMode = TooltipTriggerMode::hover;
  double verticalOffset = 24;                   // from the child's centre to the tooltip's near edge
  bool preferBelow = true;
  WidgetRef child;
  Key key;
};

class TooltipWidget final : public StatefulWidget {
public:
  explicit TooltipWidget(TooltipProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const TooltipProps props;
  std::unique_ptr<StateBase> createState() const override;
};
WidgetRef Tooltip(TooltipProps props);

class TooltipState : public State<TooltipWidget> {
public:
  // Shows the tooltip now, whatever its trigger mode; false when it cannot be placed (no overlay,
  // or its child is not laid out yet).
  virtual bool ensureTooltipVisible() = 0;
  virtual void hideTooltip() = 0;
  virtual bool isTooltipVisible() const = 0;
};

}  // namespace ui
