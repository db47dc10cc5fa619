// Builds its child during layout, from the constraints its parent gives it.
#pragma once

#include <functional>

#include "toolkit/rendering/box_constraints.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

struct LayoutBuilderProps {
  // Runs inside layout, with the element as its context. It must be set, as it is called without a
  // check; returning null means no child.
  std::function<WidgetRef(BuildContext&, const BoxConstraints&)> builder;
  Key key;
};

class LayoutBuilderWidget final : public RenderObjectWidget {
public:
  // The base takes its key before `p` is moved into `props`.
  explicit LayoutBuilderWidget(LayoutBuilderProps p) : RenderObjectWidget(p.key), props(std::move(p)) {}
  const LayoutBuilderProps props;
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  // Does nothing, as the element itself tells the box when to call back.
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
};

WidgetRef LayoutBuilder(LayoutBuilderProps props);

}  // namespace ui
