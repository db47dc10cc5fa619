/*
 * Builds a decorated box whose look animates. Surface() gathers the animating properties into a
 * SurfaceLook and gives it to TweenAnimationBuilder as the target; lerpValue() blends two looks,
 * and the builder turns the look it receives into a decoration with shadows. The outline and the
 * clip flag travel outside the look, so they change at once.
 */
#include "toolkit/widgets/surface.h"

#include "toolkit/animation/tween.h"
#include "toolkit/painting/box_shadow.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"

namespace ui {
namespace {

Radius lerpRadius(Radius a, Radius b, double t) { return {lerpValue(a.x, b.x, t), lerpValue(a.y, b.y, t)}; }

}  // namespace

SurfaceLook lerpValue(const SurfaceLook& a, const SurfaceLook& b, double t) {
  // A field added to SurfaceLook must be blended here too, or the result would carry its default
  // value.
  return {.color = Color::lerp(a.color, b.color, t),
          .elevation = lerpValue(a.elevation, b.elevation, t),
          .shadowColor = Color::lerp(a.shadowColor, b.shadowColor, t),
          .borderRadius = {lerpRadius(a.borderRadius.topLeft, b.borderRadius.topLeft, t),
                           lerpRadius(a.borderRadius.topRight, b.borderRadius.topRight, t),
                           lerpRadius(a.borderRadius.bottomRight, b.borderRadius.bottomRight, t),
                           lerpRadius(a.borderRadius.bottomLeft, b.borderRadius.bottomLeft, t)}};
}

WidgetRef Surface(SurfaceProps p) {
  const SurfaceLook target{.color = p.color, .elevation = p.elevation, .shadowColor = p.shadowColor,
                           .borderRadius = p.borderRadius};
  // Copied out because the builder can run after this function has returned and `p` is gone.
  const std::optional<BorderSide> outline = p.outline;
  const bool clip = p.clip;
  return TweenAnimationBuilder<SurfaceLook>({
      .target = target,
      .duration = p.animationDuration,
      .curve = p.curve,
      .builder = [outline, clip](BuildContext&, const SurfaceLook& look, const WidgetRef& child) -> WidgetRef {
        BoxDecoration decoration{.color = look.color,
                                 .borderRadius = look.borderRadius,
                                 .boxShadow = elevationShadows(look.elevation, look.shadowColor)};
        if (outline) decoration.border = Border{*outline, *outline, *outline, *outline};
        WidgetRef content = child;
        // Uses the animated radius rather than the target's, so the content's corners match the
        // decoration's throughout the animation.
        if (content && clip) content = ClipRRect({.borderRadius = look.borderRadius, .child = content});
        return DecoratedBox({.decoration = decoration, .child = content});
      },
      .child = std::move(p.child),
      .key = std::move(p.key),
  });
}

}  // namespace ui
