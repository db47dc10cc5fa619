// A surface: a piece of the window with a colour, a shape (rounded corners, an outline) and an
// elevation that casts a shadow; changes of colour, elevation and corners animate. Its content is
// cut at its shape.
#pragma once

#include <chrono>
#include <optional>

#include "toolkit/animation/curves.h"
#include "toolkit/base/clock.h"
#include "toolkit/painting/border_radius.h"
#include "toolkit/painting/box_decoration.h"
#include "toolkit/widgets/framework.h"

namespace ui {

struct SurfaceProps {
  Color color = Colors::white;
  double elevation = 0;  // logical units above the surface below; 0 casts no shadow
  Color shadowColor = Colors::black;
  BorderRadius borderRadius;
  std::optional<BorderSide> outline;
  bool clip = true;
  Duration animationDuration = std::chrono::milliseconds(200);
  Curve curve = Curves::fastOutSlowIn;
  WidgetRef child;
  Key key;
};
WidgetRef Surface(SurfaceProps props);

// What moves when a surface changes.
struct SurfaceLook {
  Color color;
  double elevation = 0;
  Color shadowColor;
  BorderRadius borderRadius;
  bool operator==(const SurfaceLook&) const = default;
};
SurfaceLook lerpValue(const SurfaceLook& a, const SurfaceLook& b, double t);

}  // namespace ui
