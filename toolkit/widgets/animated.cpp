/*
 * Supplies the rebuild-on-notification state behind AnimatedBuilder and five implicit animations
 * that share one pattern. Each of the five hands its animated settings to TweenAnimationBuilder as
 * a single target value. That state compares old and new targets with ==, blends them with
 * lerpValue and passes the current value to the builder lambda, which puts it into an ordinary
 * widget. A value type declared here therefore needs both an operator== and a lerpValue overload
 * next to it.
 */
#include "toolkit/widgets/animated.h"

namespace ui {

namespace {

class AnimatedBuilderState final : public State<AnimatedBuilderWidget> {
  // A subscription, because the animation may go before this state does (a route's exit).
  Subscription _subscription;
  void initState() override { subscribe(); }
  void didUpdateWidget(const AnimatedBuilderWidget& old) override {
    // Only a different animation object needs a new subscription; a new builder or child is picked
    // up by the build that follows the update.
    if (old.props.animation != widget().props.animation) subscribe();
  }
  void subscribe() {
    // The old subscription is dropped first, so a null animation leaves the state listening to
    // nothing instead of to the previous one.
    _subscription = {};
    if (widget().props.animation) _subscription = widget().props.animation->listen([this] { setState({}); });
  }
  WidgetRef build(BuildContext& context) override { return widget().props.builder(context, widget().props.child); }
};

struct PositionValues {
  std::optional<double> left, top, right, bottom, width, height;
  bool operator==(const PositionValues&) const = default;
};
PositionValues lerpValue(const PositionValues& a, const PositionValues& b, double t) {
  using ui::lerpValue;
  // Filled by position, in the order the fields are declared. All six have the same type, so a
  // swapped pair would still compile and animate the wrong edge.
  return {lerpValue(a.left, b.left, t),     lerpValue(a.top, b.top, t),     lerpValue(a.right, b.right, t),
          lerpValue(a.bottom, b.bottom, t), lerpValue(a.width, b.width, t), lerpValue(a.height, b.height, t)};
}

struct ContainerValues {
  std::optional<Alignment> alignment;
  std::optional<EdgeInsets> padding;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  std::optional<double> width, height;
  std::optional<EdgeInsets> margin;
  bool operator==(const ContainerValues&) const = default;
};
// The using line is needed because the overloads in this unnamed namespace hide those of ui, which
// handle the single fields.
ContainerValues lerpValue(const ContainerValues& a, const ContainerValues& b, double t) {
  using ui::lerpValue;
  ContainerValues r{lerpValue(a.alignment, b.alignment, t), lerpValue(a.padding, b.padding, t),
                    lerpValue(a.color, b.color, t),         b.decoration,
                    lerpValue(a.width, b.width, t),         lerpValue(a.height, b.height, t),
                    lerpValue(a.margin, b.margin, t)};
  // r.decoration started as a copy of b's, so it holds a value whenever b's does. If only b has a
  // decoration, it appears in its final colour from the first frame; if only a has one, it is gone
  // from the first frame.
  if (a.decoration && b.decoration) r.decoration->color = lerpValue(a.decoration->color, b.decoration->color, t);
  return r;
}

struct TextStyleValue {
  TextStyle style;
  bool operator==(const TextStyleValue&) const = default;
};
TextStyleValue lerpValue(const TextStyleValue& a, const TextStyleValue& b, double t) {
  using ui::lerpValue;
  // Starting from the target style means a field added to TextStyle later needs no change here
  // unless it should move gradually.
  TextStyle r = b.style;
  r.fontSize = lerpValue(a.style.fontSize, b.style.fontSize, t);
  r.color = lerpValue(a.style.color, b.style.color, t);
  r.letterSpacing = lerpValue(a.style.letterSpacing, b.style.letterSpacing, t);
  r.height = lerpValue(a.style.height, b.style.height, t);
  return {r};
}

}  // namespace

std::unique_ptr<StateBase> AnimatedBuilderWidget::createState() const { return std::make_unique<AnimatedBuilderState>(); }
WidgetRef AnimatedBuilder(AnimatedBuilderProps props) { return make<AnimatedBuilderWidget>(std::move(props)); }

// No `from` is given, so the first build sits at the target and only later changes move. An edge
// left unset stays a distinct state from 0, and setting it counts as a new target.
WidgetRef AnimatedPositioned(AnimatedPositionedProps p) {
  return TweenAnimationBuilder<PositionValues>({
      .target = {p.left, p.top, p.right, p.bottom, p.width, p.height},
      .duration = p.duration,
      .curve = p.curve,
      .builder = [](BuildContext&, const PositionValues& v, const WidgetRef& child) {
        return Positioned({.left = v.left, .top = v.top, .right = v.right, .bottom = v.bottom, .width = v.width,
                           .height = v.height, .child = child});
      },
      .onEnd = p.onEnd,
      .child = p.child,
      .key = p.key,
  });
}

// A change in mid-flight continues from the visible value: going from 1 to 0 on a linear curve and
// turned back to 1 at the halfway point, the new run goes from 0.5 to 1.
WidgetRef AnimatedOpacity(AnimatedOpacityProps p) {
  return TweenAnimationBuilder<double>({
      .target = p.opacity,
      .duration = p.duration,
      .curve = p.curve,
      .builder = [](BuildContext&, const double& v, const WidgetRef& child) {
        return Opacity({.opacity = v, .child = child});
      },
      .onEnd = p.onEnd,
      .child = p.child,
      .key = p.key,
  });
}

WidgetRef AnimatedContainer(AnimatedContainerProps p) {
  return TweenAnimationBuilder<ContainerValues>({
      .target = {p.alignment, p.padding, p.color, p.decoration, p.width, p.height, p.margin},
      .duration = p.duration,
      .curve = p.curve,
      .builder = [](BuildContext&, const ContainerValues& v, const WidgetRef& child) {
        return Container({.alignment = v.alignment, .padding = v.padding, .color = v.color, .decoration = v.decoration,
                          .width = v.width, .height = v.height, .margin = v.margin, .child = child});
      },
      .onEnd = p.onEnd,
      .child = p.child,
      .key = p.key,
  });
}

WidgetRef AnimatedDefaultTextStyle(AnimatedDefaultTextStyleProps p) {
  return TweenAnimationBuilder<TextStyleValue>({
      .target = {p.style},
      .duration = p.duration,
      .curve = p.curve,
      .builder = [](BuildContext&, const TextStyleValue& v, const WidgetRef& child) {
        return DefaultTextStyleScope({.style = v.style, .child = child});
      },
      .onEnd = p.onEnd,
      .child = p.child,
      .key = p.key,
  });
}

// With no child the Container still builds a filler box, so there is an area to paint the colour
// on.
WidgetRef AnimatedColor(AnimatedColorProps p) {
  return TweenAnimationBuilder<Color>({
      .target = p.color,
      .duration = p.duration,
      .curve = p.curve,
      .builder = [](BuildContext&, const Color& v, const WidgetRef& child) {
        return Container({.color = v, .child = child});
      },
      .onEnd = p.onEnd,
      .child = p.child,
      .key = p.key,
  });
}

}  // namespace ui
