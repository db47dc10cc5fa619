/*
 * Keeps the render tree in step with the element tree for widgets that own a render object.
 * Mounting and updating configure that object first, then reconcile the child elements, and
 * syncRenderChildren() finally hands over their render objects in order. While reconciliation
 * runs, _updatingChildren holds back that sync, so it happens once, with a complete list.
 */
#include "toolkit/widgets/render_object_widget.h"

#include <algorithm>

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
  // The old children stay reachable in _oldChildren during the update, so releaseChild() can still
  // find one there.
  _oldChildren = std::move(_children);
  _children.clear();
  try {
    _children = updateChildren(_oldChildren, widgets);
  } catch (...) {
    // Slots already emptied hold null; the elements still left go back to _children, so a failed
    // update does not destroy them.
    for (auto& c : _oldChildren)
      if (c) _children.push_back(std::move(c));
    _oldChildren.clear();
    _updatingChildren = false;
    syncRenderChildren();
    throw;
  }
  _updatingChildren = false;
  syncRenderChildren();
}

std::unique_ptr<Element> RenderObjectElement::releaseChild(Element& child) {
  for (auto* list : {&_children, &_oldChildren}) {
    auto it = std::find_if(list->begin(), list->end(), [&](auto& c) { return c.get() == &child; });
    if (it == list->end()) continue;
    std::unique_ptr<Element> released = std::move(*it);
    // A slot in _oldChildren is left null instead of erased, because erasing would shift the list
    // updateChildren() is working through.
    if (list == &_children) list->erase(it);
    if (mounted()) syncRenderChildren();
    return released;
  }
  return nullptr;
}

void RenderObjectElement::syncRenderChildren() {
  if (_updatingChildren || !_renderObject) return;
  std::vector<RenderObject*> list;
  for (auto& c : _children)
    if (RenderObject* r = c->findRenderObject()) list.push_back(r);
  _renderObject->setChildren(list);
  for (auto& c : _children)
    if (RenderObject* r = c->findRenderObject()) applyParentData(*c, *r);
}

void RenderObjectElement::applyParentData(Element& child, RenderObject& r) {
  // Goes from the outside in and stops at the element owning `r`, so the innermost parent data
  // widget is applied last.
  for (Element* e = &child; e && !e->ownRenderObject(); e = e->renderChildCarrier()) {
    if (auto* p = dynamic_cast<ParentDataElement*>(e)) p->applyTo(r);
  }
}

void RenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  for (auto& c : _children) visitor(*c);
}

}  // namespace ui
