/*
 * Lays out a box whose size lags behind its child's, and holds the widget that drives it.
 * AnimatedSizeState owns the controller and passes a plain pointer to the render object through
 * AnimatedSizeBox. Layout notices a changed child size and restarts the controller; each tick then
 * asks for another layout, which blends between the start and end sizes. The child itself is laid
 * out at its full new size throughout.
 */
#include "toolkit/widgets/animated_size.h"

#include "toolkit/animation/tween.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

RenderAnimatedSize::RenderAnimatedSize(Config config) : _config(std::move(config)) { listen(); }

void RenderAnimatedSize::setConfig(Config config) {
  // Compared before the move below overwrites the old pointer. Subscribing again is needed only
  // for another controller, while any new config leads to a layout.
  const bool controllerChanged = config.controller != _config.controller;
  _config = std::move(config);
  if (controllerChanged) listen();
  markNeedsLayout();
}

void RenderAnimatedSize::listen() {
  _ticks = _config.controller ? _config.controller->listen([this] {
    // Restarting the controller inside performLayout can notify this listener at once; the flag
    // keeps that from marking the box for layout while it is being laid out.
    if (!_inLayout) markNeedsLayout();
  })
                              : Subscription();
}

void RenderAnimatedSize::performLayout() {
  RenderBox* c = child();
  if (!c) {
    // Forgetting both sizes lets the next child start at its own size with no animation from the
    // old one.
    _begin = _end = std::nullopt;
    return setSize(constraints().smallest());
  }
  c->layout(constraints().loosen());
  // Constrained first, so that a child asking for more than the box may have does not count as a
  // change the box could never show.
  const Size childSize = constraints().constrain(c->size());
  _inLayout = true;
  if (!_end) {
    _begin = _end = childSize;
  } else if (childSize != *_end) {
    // From wherever the box is now, also in the middle of a change.
    _begin = hasSize() ? size() : childSize;
    // If the box was going from 100 to 200 wide and stands at 150 when the child becomes 50 wide,
    // the new run goes from 150 to 50.
    _end = childSize;
    if (_config.controller) (void)_config.controller->forward(0);
  }
  _inLayout = false;
  // Read after the restart above, so the layout that finds a change begins at the start of the new
  // run. With no controller, t is 1 and the box takes the new size immediately.
  const double t = _config.controller ? _config.curve.transform(_config.controller->value()) : 1;
  // Constrained again because the start size may date from a layout under other constraints.
  setSize(constraints().constrain(lerpValue(*_begin, *_end, t)));
  // The offset is negative while the child is larger: centred, a child 200 wide in a box 100 wide
  // starts at -50.
  boxData(*c).offset = _config.alignment.alongOffset(size() - c->size());
}

// Reports the size at the end of a change, not the one in between.
Size RenderAnimatedSize::computeDryLayout(const BoxConstraints& c) const {
  return child() ? c.constrain(child()->getDryLayout(c.loosen())) : c.smallest();
}

void RenderAnimatedSize::paint(PaintingContext& context, Offset offset) {
  const RenderBox* c = child();
  if (!c) return;
  // The clip is pushed only when the child sticks out in at least one direction.
  if (c->size().width <= size().width && c->size().height <= size().height) return RenderShiftedBox::paint(context, offset);
  context.pushClipRect(offset, Rect::fromOffsetSize({}, size()), [this](PaintingContext& ctx, Offset o) { RenderShiftedBox::paint(ctx, o); });
}

namespace {

struct AnimatedSizeBoxProps {
  RenderAnimatedSize::Config config;
  WidgetRef child;
  Key key;
};

class AnimatedSizeBox final : public RenderWidget<RenderAnimatedSize, AnimatedSizeBoxProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderAnimatedSize& r, BuildContext&) const override { r.setConfig(props.config); }
};

class AnimatedSizeState final : public State<AnimatedSize> {
  void initState() override {
    // Starts at 1, the finished position, since there is no change to show before the first
    // layout.
    _controller = std::make_unique<AnimationController>(
        AnimationControllerProps{.duration = widget().props.duration, .value = 1, .vsync = vsyncOf(context())});
    _controller->addStatusListener(this, [this](AnimationStatus s) {
      if (s == AnimationStatus::completed && widget().props.onEnd) widget().props.onEnd();
    });
  }
  void didUpdateWidget(const AnimatedSize&) override { _controller->duration = widget().props.duration; }
  void dispose() override { _controller->dispose(); }

  WidgetRef build(BuildContext&) override {
    const AnimatedSizeProps& p = widget().props;
    return make<AnimatedSizeBox>(AnimatedSizeBoxProps{
        .config = {.alignment = p.alignment, .controller = _controller.get(), .curve = p.curve}, .child = p.child});
  }

  std::unique_ptr<AnimationController> _controller;
};

}  // namespace

std::unique_ptr<StateBase> AnimatedSize::createState() const { return std::make_unique<AnimatedSizeState>(); }

}  // namespace ui
