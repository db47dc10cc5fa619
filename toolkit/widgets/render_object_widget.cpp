#include "toolkit/widgets/render_object_widget.h"

#include "toolkit/widgets/inherited.h"

namespace ui {

std::unique_ptr<Element> RenderObjectWidget::createElement() const { return std::make_unique<RenderObjectElement>(); }

void RenderObjectElement::mount(Element* parent) {
  Element::mount(parent);
  _renderObject = renderWidget().createRenderObject(*this);
  if (!buildsChildrenInLayout()) setChildren(renderWidget().childWidgets());
  renderChildChanged();
}

void RenderObjectElement::update(const WidgetRef& newWidget) {
  Element::update(newWidget);
  renderWidget().updateRenderObject(*this, *_renderObject);
  if (!buildsChildrenInLayout()) setChildren(renderWidget().childWidgets());
}

void RenderObjectElement::performRebuild() { renderWidget().updateRenderObject(*this, *_renderObject); }

void RenderObjectElement::setChildren(std::span<const WidgetRef> widgets) {
  // Children report render object changes to us while we update them; sync once at the end.
  _updatingChildren = true;
  try {
    _children = updateChildren(std::move(_children), widgets);
  } catch (...) {
    _updatingChildren = false;
    throw;
  }
  _updatingChildren = false;
  syncRenderChildren();
}

void RenderObjectElement::syncRenderChildren() {
  if (_updatingChildren || !_renderObject) return;
  std::vector<RenderObject*> list;
  for (auto& c : _children)
    if (RenderObject* r = c->findRenderObject()) list.push_back(r);
  _renderObject->setChildren(list);
  for (auto& c : _children) {
    RenderObject* r = c->findRenderObject();
    if (!r) continue;
    for (Element* e = c.get(); e && !e->ownRenderObject(); e = e->renderChildCarrier()) {
      if (auto* p = dynamic_cast<ParentDataElement*>(e)) p->applyTo(*r);
    }
  }
}

void RenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  for (auto& c : _children) visitor(*c);
}

}  // namespace ui
