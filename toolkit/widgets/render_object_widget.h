// Widgets that configure a render object, and the element that owns it and keeps the render
// tree in step with the element tree.
#pragma once

#include <span>

#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/element.h"

namespace ui {

class RenderObjectWidget : public Widget {
public:
  using Widget::Widget;
  virtual std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const = 0;
  virtual void updateRenderObject(BuildContext& context, RenderObject& renderObject) const = 0;
  virtual std::span<const WidgetRef> childWidgets() const { return {}; }
  std::unique_ptr<Element> createElement() const override;
};

class RenderObjectElement : public Element {
public:
  RenderObject* ownRenderObject() const override { return _renderObject.get(); }
  RenderObject& renderObject() const { return *_renderObject; }
  void visitChildren(const std::function<void(Element&)>& visitor) const override;

protected:
  void mount(Element* parent) override;
  void update(const WidgetRef& newWidget) override;
  void performRebuild() override;
  bool hostsRenderChildren() const override { return true; }
  // Puts the render objects of the child elements, in order, under this one and applies the
  // parent data widgets between them.
  void syncRenderChildren() override;
  void setChildren(std::span<const WidgetRef> widgets);
  std::unique_ptr<Element> releaseChild(Element& child) override;
  // Applies the parent data widgets between `child` and its render object `r`.
  static void applyParentData(Element& child, RenderObject& r);
  // True for elements that make their children during layout (the layout builder).
  virtual bool buildsChildrenInLayout() const { return false; }
  const RenderObjectWidget& renderWidget() const { return static_cast<const RenderObjectWidget&>(widget()); }

private:
  std::unique_ptr<RenderObject> _renderObject;
  std::vector<std::unique_ptr<Element>> _children;
  std::vector<std::unique_ptr<Element>> _oldChildren;  // while they are being updated
  bool _updatingChildren = false;
};

// A render object widget whose settings live in a props struct: `child` or `children` fields
// become its children, and configure() copies the rest into the render object.
template <class R, class P>
class RenderWidget : public RenderObjectWidget {
public:
  explicit RenderWidget(P p) : RenderObjectWidget(p.key), props(std::move(p)) {}
  const P props;

  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override {
    auto r = std::make_unique<R>();
    configure(*r, context);
    return r;
  }
  void updateRenderObject(BuildContext& context, RenderObject& renderObject) const override {
    configure(static_cast<R&>(renderObject), context);
  }
  std::span<const WidgetRef> childWidgets() const override {
    if constexpr (requires { props.children; }) {
      return props.children;
    } else if constexpr (requires { props.child; }) {
      return props.child ? std::span<const WidgetRef>(&props.child, 1) : std::span<const WidgetRef>();
    } else {
      return {};
    }
  }

protected:
  virtual void configure(R& renderObject, BuildContext& context) const = 0;
};

}  // namespace ui
