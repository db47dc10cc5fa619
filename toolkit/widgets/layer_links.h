// Widgets over layer links: a target leads a link with its box; a follower (usually in an overlay
// entry) paints its child at an anchor of the target and moves with it.
#pragma once

#include "toolkit/rendering/layer_link.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

struct CompositedTransformTargetProps {
  std::shared_ptr<LayerLink> link;
  WidgetRef child;
  Key key;
};

class CompositedTransformTargetWidget final : public RenderWidget<RenderLeaderLayer, CompositedTransformTargetProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderLeaderLayer& r, BuildContext&) const override { r.setLink(props.link); }
};
WidgetRef CompositedTransformTarget(CompositedTransformTargetProps props);

struct CompositedTransformFollowerProps {
  std::shared_ptr<LayerLink> link;
  bool showWhenUnlinked = true;
  Alignment targetAnchor = Alignment::topLeft();    // the point of the target's box ...
  Alignment followerAnchor = Alignment::topLeft();  // ... this point of the child is put on,
  Offset offset;                                    // then moved by this much
  WidgetRef child;
  Key key;
};

class CompositedTransformFollowerWidget final
    : public RenderWidget<RenderFollowerLayer, CompositedTransformFollowerProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderFollowerLayer& r, BuildContext&) const override {
    r.setConfig({.link = props.link,
                 .showWhenUnlinked = props.showWhenUnlinked,
                 .targetAnchor = props.targetAnchor,
                 .followerAnchor = props.followerAnchor,
                 .offset = props.offset});
  }
};
WidgetRef CompositedTransformFollower(CompositedTransformFollowerProps props);

}  // namespace ui
