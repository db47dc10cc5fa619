// Widgets that animate: a builder that rebuilds whenever a listenable changes, and implicit
// animations that move from their old configuration to a new one over a duration.
#pragma once

#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/text.h"

namespace ui {

// The frame source for animation controllers of widgets in `context`'s tree.
inline FrameScheduler* vsyncOf(BuildContext& context) { return &WidgetsBinding::of(context); }

struct AnimatedBuilderProps {
  Listenable* animation = nullptr;  // must outlive the widget
  std::function<WidgetRef(BuildContext&, const WidgetRef& child)> builder;
  WidgetRef child;  // built once, handed to every call of the builder
  Key key;
};
class AnimatedBuilderWidget final : public StatefulWidget {
public:
  explicit AnimatedBuilderWidget(AnimatedBuilderProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const AnimatedBuilderProps props;
  std::unique_ptr<StateBase> createState() const override;
};
WidgetRef AnimatedBuilder(AnimatedBuilderProps props);

// Animates a value of T towards `target` whenever the target changes, and builds with the current
// value. With `from`, the first build animates from it too; otherwise it starts at the target.
template <class T>
struct TweenAnimationBuilderProps {
  T target{};
  std::optional<T> from;
  Duration duration{0};
  Curve curve = Curves::linear;
  std::function<WidgetRef(BuildContext&, const T& value, const WidgetRef& child)> builder;
  std::function<void()> onEnd;
  WidgetRef child;
  Key key;
};

template <class T>
class TweenAnimationBuilderWidget final : public StatefulWidget {
public:
  explicit TweenAnimationBuilderWidget(TweenAnimationBuilderProps<T> p) : StatefulWidget(p.key), props(std::move(p)) {}
  const TweenAnimationBuilderProps<T> props;
  std::unique_ptr<StateBase> createState() const override;
};

template <class T>
class TweenAnimationBuilderState final : public State<TweenAnimationBuilderWidget<T>> {
public:
  T value() const { return lerpValue(_begin, _end, widget().props.curve.transform(_controller->value())); }
  AnimationController& controller() { return *_controller; }

protected:
  using State<TweenAnimationBuilderWidget<T>>::widget;
  void initState() override {
    const auto& p = widget().props;
    _controller = std::make_unique<AnimationController>(
        AnimationControllerProps{.duration = p.duration, .vsync = vsyncOf(this->context())});
    _controller->addListener(this, [this] {
      if (!_updating) this->setState({});
    });
    _end = p.target;
    if (p.from && !(*p.from == p.target)) {
      _begin = *p.from;
      (void)_controller->forward();
    } else {
      _begin = p.target;
      _controller->setValue(1);
    }
    _controller->addStatusListener(this, [this](AnimationStatus s) {
      if (s == AnimationStatus::completed && widget().props.onEnd) widget().props.onEnd();
    });
  }
  void didUpdateWidget(const TweenAnimationBuilderWidget<T>& old) override {
    const auto& p = widget().props;
    _controller->duration = p.duration;
    if (p.target == old.props.target) return;
    _begin = lerpValue(_begin, _end, old.props.curve.transform(_controller->value()));
    _end = p.target;
    _updating = true;  // rebuilding already
    (void)_controller->forward(0);
    _updating = false;
  }
  void dispose() override { _controller->dispose(); }
  WidgetRef build(BuildContext& context) override { return widget().props.builder(context, value(), widget().props.child); }

private:
  std::unique_ptr<AnimationController> _controller;
  T _begin{}, _end{};
  bool _updating = false;
};

template <class T>
std::unique_ptr<StateBase> TweenAnimationBuilderWidget<T>::createState() const {
  return std::make_unique<TweenAnimationBuilderState<T>>();
}

template <class T>
WidgetRef TweenAnimationBuilder(TweenAnimationBuilderProps<T> props) {
  return std::make_shared<const TweenAnimationBuilderWidget<T>>(std::move(props));
}


struct AnimatedPositionedProps {
  std::optional<double> left, top, right, bottom, width, height;
  Duration duration{0};
  Curve curve = Curves::linear;
  std::function<void()> onEnd;
  WidgetRef child;
  Key key;
};
WidgetRef AnimatedPositioned(AnimatedPositionedProps props);

struct AnimatedOpacityProps {
  double opacity = 1;
  Duration duration{0};
  Curve curve = Curves::linear;
  std::function<void()> onEnd;
  WidgetRef child;
  Key key;
};
WidgetRef AnimatedOpacity(AnimatedOpacityProps props);

// Colour, size, padding, margin and alignment move; of a decoration only its colour moves.
struct AnimatedContainerProps {
  std::optional<Alignment> alignment;
  std::optional<EdgeInsets> padding;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  std::optional<double> width, height;
  std::optional<EdgeInsets> margin;
  Duration duration{0};
  Curve curve = Curves::linear;
  std::function<void()> onEnd;
  WidgetRef child;
  Key key;
};
WidgetRef AnimatedContainer(AnimatedContainerProps props);

// Size, colour, letter spacing and line height move; the rest switches at once.
struct AnimatedDefaultTextStyleProps {
  TextStyle style;
  Duration duration{0};
  Curve curve = Curves::linear;
  std::function<void()> onEnd;
  WidgetRef child;
  Key key;
};
WidgetRef AnimatedDefaultTextStyle(AnimatedDefaultTextStyleProps props);

// A box filled with a colour that fades to each new colour.
struct AnimatedColorProps {
  Color color;
  Duration duration{0};
  Curve curve = Curves::linear;
  std::function<void()> onEnd;
  WidgetRef child;
  Key key;
};
WidgetRef AnimatedColor(AnimatedColorProps props);

}  // namespace ui
