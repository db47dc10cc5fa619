// Measuring views before they are shown: each measurement lays its views out invisibly in an
// overlay entry of its own, out of reach of the pointer, and reports their sizes once.
#pragma once

#include <stdexcept>
#include <vector>

#include "toolkit/base/future.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {

// The error a measurement completes with when its overlay entry goes away (the overlay was
// disposed, or the entry removed) before the sizes were known: nobody waits for ever.
class MeasureCancelled : public std::runtime_error {
public:
  MeasureCancelled() : std::runtime_error("measurement cancelled: its overlay entry went away") {}
};

// The size `view` takes without limits, from its first layout.
ui::Future<ui::Size> measureSize(ui::OverlayState& overlay, ui::WidgetRef view);

// Whether `context` is being built by measureSize only to be measured.
bool isMeasuring(const ui::BuildContext& context);

class UILayoutManager {
public:
  // The sizes of `views`, in their order, each laid out with the window's size as its largest,
  // after the next frame; in the overlay of `context`.
  static ui::Future<std::vector<ui::Size>> measure(const ui::BuildContext& context, std::vector<ui::WidgetRef> views);
};

}  // namespace vellora
