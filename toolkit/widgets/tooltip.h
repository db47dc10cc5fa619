// A short text that appears in the root overlay, below (or above) its child, once the mouse has
// rested on the child for a while; it goes when the mouse leaves or presses.
#pragma once

#include <chrono>
#include <string>

#include "toolkit/widgets/framework.h"

namespace ui {

struct TooltipProps {
  std::string message;
  std::chrono::milliseconds waitDuration{500};  // of hovering before it shows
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

}  // namespace ui
