// The ripple shown while files are dragged over the window: circles that grow and fade, again and
// again, every three seconds.
#pragma once

#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class RippleEffectAnimationWidget final : public ui::StatefulWidget {
public:
  static constexpr ui::Color kColor{0xFF448AFF};

  explicit RippleEffectAnimationWidget(double size, ui::Key key = {}) : StatefulWidget(std::move(key)), size(size) {}
  const double size;  // the radius of the outermost circle at its largest
  std::unique_ptr<ui::StateBase> createState() const override;
};

// The diameters of the five circles at animation value `v`, smallest first.
std::vector<double> rippleDiameters(double size, double v);

}  // namespace vellora
