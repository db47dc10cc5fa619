// A box that follows its child's size over time: when the child's size changes, the box moves from
// the size it had to the new one as its animation runs, showing the child aligned and cut at the
// box's edges meanwhile; AnimatedSize is its widget, with a callback at the end of each change.
#pragma once

#include <functional>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/framework.h"

namespace ui {

class RenderAnimatedSize : public RenderShiftedBox {
public:
  struct Config {
    Alignment alignment = Alignment::center();
    AnimationController* controller = nullptr;  // not owned; restarted here when the child's size changes
    Curve curve = Curves::linear;
  };
  RenderAnimatedSize() = default;
  explicit RenderAnimatedSize(Config config);
  void setConfig(Config config);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;

private:
  void listen();
  Config _config;
  Subscription _ticks;
  std::optional<Size> _begin, _end;
  bool _inLayout = false;
};

struct AnimatedSizeProps {
  Duration duration{0};
  Curve curve = Curves::linear;
  Alignment alignment = Alignment::center();
  std::function<void()> onEnd;  // each change that ran to its end
  WidgetRef child;
  Key key;
};

class AnimatedSize final : public StatefulWidget {
public:
  explicit AnimatedSize(AnimatedSizeProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const AnimatedSizeProps props;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace ui
