/*
 * Keeps a tree of live elements in step with the widgets that describe it. For each widget,
 * updateChild updates, replaces or removes the old element, and inflateWidget makes a new one or
 * moves in one with the same global key. Removed subtrees are unmounted at once, or wait in the
 * owner's inactive list until finalizeTree if they contain a global key. markNeedsBuild queues an
 * element with its BuildOwner, whose buildScope rebuilds the queue from the shallowest down.
 */
#include "toolkit/widgets/element.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "toolkit/base/errors.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/inherited.h"

namespace ui {

Element::~Element() {
  if (_weakCell) *_weakCell = nullptr;
}

Element* WeakElement::get() const {
  auto cell = _cell.lock();
  Element* e = cell ? *cell : nullptr;
  return e && e->mounted() ? e : nullptr;
}

WeakElement Element::weak() const {
  // One cell is made on first request and shared by all weak handles, so clearing it once empties
  // them all.
  if (!_weakCell) _weakCell = std::make_shared<Element*>(const_cast<Element*>(this));
  return WeakElement(_weakCell);
}

void Element::mount(Element* parent) {
  _parent = parent;
  if (parent) {
    _owner = parent->_owner;
    _depth = parent->_depth + 1;
  }
  _lifecycle = Lifecycle::active;
  _dirty = false;
  if (auto* g = dynamic_cast<const GlobalKey::Data*>(widget().key.data())) g->element = this;
}

void Element::update(const WidgetRef& newWidget) { _widget = newWidget; }

void Element::deactivate() {
  // The set is emptied below, so this flag is what tells activateRecursively to call
  // didChangeDependencies at the new place.
  _hadDependencies = !_dependencies.empty();
  for (InheritedElement* d : _dependencies) d->_dependents.erase(this);
  _dependencies.clear();
  _lifecycle = Lifecycle::inactive;
}

void Element::unmount() {
  // Another element may have been mounted with this key in the meantime, and its entry must stay.
  if (auto* g = dynamic_cast<const GlobalKey::Data*>(widget().key.data()); g && g->element == this) g->element = nullptr;
  // The dirty list holds plain pointers, so this one has to leave it before the element is
  // destroyed.
  if (_inDirtyList && _owner) _owner->forget(this);
  _lifecycle = Lifecycle::defunct;
  if (_weakCell) *_weakCell = nullptr;
}

bool Element::deactivateRecursively() {
  deactivate();
  bool globalKeyed = dynamic_cast<const GlobalKey::Data*>(widget().key.data()) != nullptr;
  // The |= makes the call for every child; a short-circuiting || would leave later children active
  // once a global key was found.
  visitChildren([&](Element& c) { globalKeyed |= c.deactivateRecursively(); });
  return globalKeyed;
}

void Element::unmountRecursively() {
  // Children go first, so each is unmounted while its parent is not yet defunct.
  visitChildren([](Element& c) { c.unmountRecursively(); });
  unmount();
}

void Element::markNeedsBuild() {
  if (_lifecycle != Lifecycle::active || _dirty) return;
  _dirty = true;
  if (_owner) _owner->scheduleBuildFor(this);
}

void Element::rebuild() {
  if (_lifecycle != Lifecycle::active) return;
  // Clean even when the build throws, so that a later markNeedsBuild can try again.
  struct Clean {
    bool& dirty;
    ~Clean() { dirty = false; }
  } clean{_dirty};
  performRebuild();
}

void Element::activateRecursively(Element* parent) {
  _parent = parent;
  // Depth is worked out again because the subtree may land at another level, and buildScope orders
  // by it.
  _depth = parent ? parent->_depth + 1 : 0;
  _lifecycle = Lifecycle::active;
  // A rebuild requested before the move is still owed; if the element is already queued this does
  // nothing.
  if (_dirty && _owner) _owner->scheduleBuildFor(this);
  if (_hadDependencies) {
    _hadDependencies = false;
    didChangeDependencies();
  }
  visitChildren([this](Element& c) { c.activateRecursively(this); });
}

// The element of a global key that shows up again in the same frame moves here with its state
// and render object: out of the frame's inactive elements, or away from its current parent.
std::unique_ptr<Element> Element::retakeGlobalKeyed(const WidgetRef& w) {
  auto* g = dynamic_cast<const GlobalKey::Data*>(w->key.data());
  Element* found = g ? g->element : nullptr;
  if (!found || !_owner || found->_owner != _owner || !Widget::canUpdate(found->widget(), *w)) return nullptr;
  for (const Element* e = this; e; e = e->_parent)
    if (e == found) throw StateError("a widget with a global key cannot be placed inside itself");
  std::unique_ptr<Element> taken;
  // An element removed earlier in the frame has no parent and is looked for in the inactive list;
  // one still in place is released by its parent.
  if (found->_parent) {
    taken = found->_parent->releaseChild(*found);
  } else {
    auto& inactive = _owner->_inactive;
    auto it = std::find_if(inactive.begin(), inactive.end(), [found](auto& e) { return e.get() == found; });
    if (it != inactive.end()) {
      taken = std::move(*it);
      inactive.erase(it);
    }
  }
  // An element taken from a live parent is still active and must drop its old dependencies before
  // it is activated here. One from the inactive list has done so already.
  if (taken && taken->_lifecycle == Lifecycle::active) taken->deactivateRecursively();
  return taken;
}

std::unique_ptr<Element> Element::inflateWidget(const WidgetRef& w) {
  if (std::unique_ptr<Element> moved = retakeGlobalKeyed(w)) {
    moved->activateRecursively(this);
    if (moved->_widget != w) moved->update(w);
    return moved;
  }
  std::unique_ptr<Element> e = w->createElement();
  // The widget must be set before mounting, since mount reads its key.
  e->_widget = w;
  try {
    e->mount(this);
  } catch (...) {
    // A build that failed inside the new subtree: what it did mount is unmounted before it goes.
    if (e->_lifecycle == Lifecycle::active) removeChild(std::move(e));
    throw;
  }
  return e;
}

void Element::removeChild(std::unique_ptr<Element> child) {
  bool globalKeyed = child->deactivateRecursively();
  child->_parent = nullptr;
  // A later build in the same frame may still claim a global-keyed element, so the whole subtree
  // is kept until finalizeTree.
  if (globalKeyed && _owner) {
    _owner->_inactive.push_back(std::move(child));
  } else {
    child->unmountRecursively();
  }
}

void Element::updateChild(std::unique_ptr<Element>& slot, const WidgetRef& w) {
  if (!w) {
    if (slot) removeChild(std::move(slot));
    return;
  }
  if (slot) {
    // The very same widget object means nothing changed, so the subtree is left alone.
    if (slot->_widget == w) return;
    if (Widget::canUpdate(slot->widget(), *w)) {
      slot->update(w);
      return;
    }
    removeChild(std::move(slot));
  }
  slot = inflateWidget(w);
}

// The keyed child-list update. A new widget with a key takes the old child with an equal key;
// one without takes the next unkeyed old child that has its type (old ones skipped on the way
// are dropped). Matched children are updated, the rest are made new; leftovers are removed.
// State therefore follows keys through reordering and is lost when a key changes.
std::vector<std::unique_ptr<Element>> Element::updateChildren(std::vector<std::unique_ptr<Element>>& old,
                                                              std::span<const WidgetRef> widgets) {
  // Both containers point into the slots of `old`, which therefore must not grow or shrink during
  // the loop. If a key occurs twice, emplace keeps the first child and the second is removed at
  // the end.
  std::unordered_map<Key, std::unique_ptr<Element>*, KeyHash> keyed;
  std::deque<std::unique_ptr<Element>*> unkeyed;
  for (auto& c : old) {
    if (c->widget().key) keyed.emplace(c->widget().key, &c);
    else unkeyed.push_back(&c);
  }
  std::vector<std::unique_ptr<Element>> result;
  result.reserve(widgets.size());
  std::unique_ptr<Element> child;
  try {
    for (const WidgetRef& w : widgets) {
      std::unique_ptr<Element>* match = nullptr;
      if (w->key) {
        auto it = keyed.find(w->key);
        if (it != keyed.end() && *it->second && Widget::canUpdate((*it->second)->widget(), *w)) {
          match = it->second;
          keyed.erase(it);
        }
      } else {
        // With old children X, Y, X and new widgets Y, X, the first X is passed over, then Y and
        // the second X are kept. A slot can be empty if a global-keyed child moved away during an
        // earlier update.
        while (!match && !unkeyed.empty()) {
          std::unique_ptr<Element>* c = unkeyed.front();
          unkeyed.pop_front();
          if (*c && Widget::canUpdate((*c)->widget(), *w)) match = c;
        }
      }
      // Moving out empties the slot, so the final loop over `old` removes only the children nobody
      // took.
      if (match) child = std::move(*match);
      updateChild(child, w);
      result.push_back(std::move(child));
    }
  } catch (...) {
    // The child whose update failed and those already updated go back to `old`: the caller keeps
    // them in its tree, so that none is dropped without being unmounted.
    if (child) old.push_back(std::move(child));
    for (auto& c : result)
      if (c) old.push_back(std::move(c));
    throw;
  }
  for (auto& c : old)
    if (c) removeChild(std::move(c));
  old.clear();
  return result;
}

void Element::visitAncestorElements(const std::function<bool(Element&)>& visitor) const {
  for (Element* e = _parent; e; e = e->_parent)
    if (!visitor(*e)) return;
}

void Element::visitChildren(const std::function<void(Element&)>&) const {}

RenderObject* Element::findRenderObject() const {
  const Element* e = this;
  while (e && !e->ownRenderObject()) e = e->renderChildCarrier();
  return e ? e->ownRenderObject() : nullptr;
}

RenderBox* Element::renderBox() const { return dynamic_cast<RenderBox*>(findRenderObject()); }

std::optional<Size> Element::size() const {
  RenderBox* box = renderBox();
  if (!box || !box->hasSize()) return std::nullopt;
  return box->size();
}

void Element::renderChildChanged() {
  for (Element* e = _parent; e; e = e->_parent) {
    if (e->hostsRenderChildren()) return e->syncRenderChildren();
  }
}

InheritedElement* Element::findInheritedElement(const std::type_info& type) const {
  for (Element* e = _parent; e; e = e->_parent) {
    // The exact type is compared, so a class derived from the one asked for does not match.
    if (typeid(e->widget()) == type) return dynamic_cast<InheritedElement*>(e);
  }
  return nullptr;
}

const InheritedWidget* Element::findInherited(const std::type_info& type) const {
  InheritedElement* e = findInheritedElement(type);
  return e ? &static_cast<const InheritedWidget&>(e->widget()) : nullptr;
}

const InheritedWidget* Element::dependOnInherited(const std::type_info& type, unsigned aspects) {
  InheritedElement* e = findInheritedElement(type);
  if (!e) return nullptr;
  _dependencies.insert(e);
  // Aspects add up over several calls: 1 and then 2 leaves 3.
  e->_dependents[this] |= aspects;
  return &static_cast<const InheritedWidget&>(e->widget());
}

void Element::dispatchNotification(const Notification& n) const {
  for (const Element* e = this; e; e = e->_parent) {
    if (auto* l = dynamic_cast<const NotificationListenerBase*>(&e->widget()); l && l->handle(n)) return;
  }
}

void ComponentElement::mount(Element* parent) {
  // The base call must come first, because rebuild does nothing until the element is active.
  Element::mount(parent);
  rebuild();
}

void ComponentElement::performRebuild() {
  RenderObject* before = _child ? _child->findRenderObject() : nullptr;
  WidgetRef built = build();
  updateChild(_child, built);
  // The host of the render children is told only when the child's render object changed or there
  // was none before.
  if ((_child ? _child->findRenderObject() : nullptr) != before || !before) renderChildChanged();
}

std::unique_ptr<Element> ComponentElement::releaseChild(Element& child) {
  if (_child.get() != &child) return nullptr;
  std::unique_ptr<Element> released = std::move(_child);
  if (mounted()) renderChildChanged();
  return released;
}

void ComponentElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (_child) visitor(*_child);
}

void BuildOwner::scheduleBuildFor(Element* element) {
  if (element->_inDirtyList) return;
  element->_inDirtyList = true;
  _dirty.push_back(element);
  // During a build no new one is requested, since the running buildScope picks up what joins the
  // list.
  if (!_building && onBuildScheduled) onBuildScheduled();
}

void BuildOwner::forget(Element* element) {
  // The entry is blanked rather than erased, because buildScope may be walking the list by index.
  std::replace(_dirty.begin(), _dirty.end(), element, static_cast<Element*>(nullptr));
  element->_inDirtyList = false;
}

void BuildOwner::finalizeTree() {
  // Unmounting may remove more (a disposing state ends an overlay entry).
  while (!_inactive.empty()) {
    // The list is taken out first, so elements added while unmounting go into a fresh one and are
    // handled in the next round.
    auto gone = std::move(_inactive);
    _inactive.clear();
    for (auto& e : gone) e->unmountRecursively();
  }
}

bool BuildOwner::hasDirtyElements() const {
  return std::any_of(_dirty.begin(), _dirty.end(), [](Element* e) { return e != nullptr; });
}

void BuildOwner::buildScope(const std::function<void()>& callback, const Element* scope) {
  // A nested call works on the same list, and only the outermost one cleans up at the end.
  bool outer = !_building;
  _building = true;
  // Dirty elements outside the scope wait for the next build.
  std::vector<Element*> waiting;
  auto inScope = [scope](const Element* e) {
    for (; scope && e; e = e->parent())
      if (e == scope) return true;
    return !scope;
  };
  auto finish = [&] {
    if (!outer) return;
    // Elements set aside in `waiting` had their slots blanked, so they keep their queued flag,
    // which is right because they become the new list below.
    for (Element* e : _dirty)
      if (e) e->_inDirtyList = false;
    _dirty = std::move(waiting);
    _building = false;
    if (!_dirty.empty() && onBuildScheduled) onBuildScheduled();
  };
  auto byDepth = [](Element* a, Element* b) {  // forgotten (null) entries last
    if (!a) return false;
    if (!b) return true;
    return a->depth() < b->depth();
  };
  try {
    if (callback) callback();
    // Parents come before children, so a child already rebuilt through its parent is no longer
    // dirty when its turn comes and is skipped.
    std::stable_sort(_dirty.begin(), _dirty.end(), byDepth);
    for (std::size_t i = 0; i < _dirty.size(); ++i) {
      Element* e = _dirty[i];
      if (!e) continue;
      if (!inScope(e)) {
        waiting.push_back(e);
        _dirty[i] = nullptr;
        continue;
      }
      std::size_t count = _dirty.size();
      if (e->dirty()) e->rebuild();
      // Elements marked during this rebuild join in depth order after the current one.
      if (_dirty.size() > count) std::stable_sort(_dirty.begin() + std::ptrdiff_t(i) + 1, _dirty.end(), byDepth);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace ui
