/*
 * Puts off building a child until its constraints are known. The element gives its render box a
 * callback at mount; updates and rebuilds just mark that callback as needed, and when the box
 * calls it, the builder runs and its result becomes the element's child.
 */
#include "toolkit/widgets/layout_builder.h"

#include "toolkit/rendering/proxy_box.h"

namespace ui {

namespace {

class LayoutBuilderElement : public RenderObjectElement {
protected:
  bool buildsChildrenInLayout() const override { return true; }

  void mount(Element* parent) override {
    RenderObjectElement::mount(parent);
    box().setCallback([this](const BoxConstraints& c) { layoutCallback(c); });
  }
  void update(const WidgetRef& newWidget) override {
    RenderObjectElement::update(newWidget);
    box().markNeedsCallback();
  }
  // A dependency changed or the element was marked: build again at the next layout.
  void performRebuild() override {
    RenderObjectElement::performRebuild();
    box().markNeedsCallback();
  }
  void unmount() override {
    // The callback captures this element, so it is taken away before the element unmounts.
    box().setCallback(nullptr);
    RenderObjectElement::unmount();
  }

private:
  RenderConstraintsCallbackBox& box() const { return static_cast<RenderConstraintsCallbackBox&>(renderObject()); }

  void layoutCallback(const BoxConstraints& constraints) {
    auto run = [&] {
      WidgetRef built = static_cast<const LayoutBuilderWidget&>(widget()).props.builder(*this, constraints);
      // A null result from the builder gives an empty span, which leaves the element without a
      // child.
      setChildren(built ? std::span<const WidgetRef>(&built, 1) : std::span<const WidgetRef>());
    };
    if (owner()) owner()->buildScope(run, this);
    else run();
  }
};

}  // namespace

std::unique_ptr<Element> LayoutBuilderWidget::createElement() const { return std::make_unique<LayoutBuilderElement>(); }

std::unique_ptr<RenderObject> LayoutBuilderWidget::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstraintsCallbackBox>();
}

// The box has no properties to set here; the element's update() asks for the new build.
void LayoutBuilderWidget::updateRenderObject(BuildContext&, RenderObject&) const {}

WidgetRef LayoutBuilder(LayoutBuilderProps props) { return make<LayoutBuilderWidget>(std::move(props)); }

}  // namespace ui
