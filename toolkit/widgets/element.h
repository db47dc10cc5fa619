// Elements: the mounted instances of widgets. They keep identity and lifetime across rebuilds,
// own their children, and are the BuildContext that build methods receive.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <typeinfo>
#include <vector>

#include "toolkit/widgets/widget.h"

namespace ui {

class BuildOwner;
class InheritedElement;
class InheritedWidget;
class Notification;
class RenderBox;
class RenderObject;
class StateBase;
class WidgetsBinding;

class Element;

// A reference to an element that may outlive it, for callbacks kept after a build: get() is null
// once the element has left the tree for good, and the element when it is mounted.
class WeakElement {
public:
  WeakElement() = default;
  Element* get() const;

private:
  friend class Element;
  explicit WeakElement(std::weak_ptr<Element*> cell) : _cell(std::move(cell)) {}
  std::weak_ptr<Element*> _cell;
};

class Element {
public:
  Element() = default;
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const Widget& widget() const { return *_widget; }
  const WidgetRef& widgetRef() const { return _widget; }
  Element* parent() const { return _parent; }
  int depth() const { return _depth; }
  bool mounted() const { return _lifecycle == Lifecycle::active; }
  bool dirty() const { return _dirty; }
  BuildOwner* owner() const { return _owner; }
  WeakElement weak() const;

  // Finds the nearest inherited widget of type T above and rebuilds this element when it changes.
  template <class T>
  const T* dependOnInheritedWidgetOfExactType() {
    return static_cast<const T*>(dependOnInherited(typeid(T), kAllAspects));
  }
  // The same, rebuilding only when one of `aspects` (bits the inherited widget defines) changes.
  template <class T>
  const T* dependOnInheritedWidgetOfExactType(unsigned aspects) {
    return static_cast<const T*>(dependOnInherited(typeid(T), aspects));
  }
  static constexpr unsigned kAllAspects = ~0u;
  // Finds it without registering a dependency.
  template <class T>
  const T* getInheritedWidgetOfExactType() const {
    return static_cast<const T*>(findInherited(typeid(T)));
  }
  template <class T>
  const T* findAncestorWidgetOfExactType() const {
    for (Element* e = _parent; e; e = e->_parent)
      if (typeid(e->widget()) == typeid(T)) return static_cast<const T*>(&e->widget());
    return nullptr;
  }
  template <class S>
  S* findAncestorStateOfType() const {
    for (Element* e = _parent; e; e = e->_parent)
      if (auto* s = dynamic_cast<S*>(e->stateOrNull())) return s;
    return nullptr;
  }
  template <class R>
  R* findAncestorRenderObjectOfType() const {
    for (Element* e = _parent; e; e = e->_parent)
      if (auto* r = dynamic_cast<R*>(e->ownRenderObject())) return r;
    return nullptr;
  }
  // Stops when `visitor` returns false.
  void visitAncestorElements(const std::function<bool(Element&)>& visitor) const;
  virtual void visitChildren(const std::function<void(Element&)>& visitor) const;

  // The nearest render object at or below this element.
  RenderObject* findRenderObject() const;
  RenderBox* renderBox() const;
  std::optional<Size> size() const;

  // Offers `n` to the notification listeners from here up; a listener that handles it stops it.
  void dispatchNotification(const Notification& n) const;

  // Rebuilds this element in the next frame's build phase.
  void markNeedsBuild();

  // The state of a stateful element, else null.
  virtual StateBase* stateOrNull() const { return nullptr; }
  // The render object this element owns, else null.
  virtual RenderObject* ownRenderObject() const { return nullptr; }
  // For elements without one: the child whose render object stands for this element.
  virtual Element* renderChildCarrier() const { return nullptr; }

protected:
  friend class BuildOwner;
  friend class InheritedElement;
  friend class RootElement;

  virtual void mount(Element* parent);
  virtual void update(const WidgetRef& newWidget);
  // Leaving the tree: parents before children.
  virtual void deactivate();
  // Gone for good: children before parents.
  virtual void unmount();
  void rebuild();
  virtual void performRebuild() {}
  // An inherited widget this element depends on changed.
  virtual void didChangeDependencies() { markNeedsBuild(); }

  // Replaces, updates or removes the child in `slot` for the new widget `w` (null removes).
  void updateChild(std::unique_ptr<Element>& slot, const WidgetRef& w);
  // Children of `old` that are taken elsewhere meanwhile (a global key moving) are left null.
  std::vector<std::unique_ptr<Element>> updateChildren(std::vector<std::unique_ptr<Element>>& old,
                                                       std::span<const WidgetRef> widgets);
  std::unique_ptr<Element> inflateWidget(const WidgetRef& w);
  // Deactivates `child`. A subtree with a global key in it is unmounted at the end of the frame
  // unless the key takes its element elsewhere before; any other at once.
  void removeChild(std::unique_ptr<Element> child);
  // Gives up ownership of `child` (moving to another parent by its global key), or null when
  // this element does not hold it.
  virtual std::unique_ptr<Element> releaseChild(Element& child) {
    (void)child;
    return nullptr;
  }

  // Elements that place child render objects into their own (render object elements, the root).
  virtual bool hostsRenderChildren() const { return false; }
  virtual void syncRenderChildren() {}
  // Tells the nearest ancestor host that the render object below this element may have changed.
  void renderChildChanged();

private:
  enum class Lifecycle { initial, active, inactive, defunct };
  const InheritedWidget* dependOnInherited(const std::type_info& type, unsigned aspects);
  const InheritedWidget* findInherited(const std::type_info& type) const;
  InheritedElement* findInheritedElement(const std::type_info& type) const;
  // Answers whether the subtree holds an element with a global key.
  bool deactivateRecursively();
  void unmountRecursively();
  void activateRecursively(Element* parent);
  std::unique_ptr<Element> retakeGlobalKeyed(const WidgetRef& w);

  WidgetRef _widget;
  Element* _parent = nullptr;
  BuildOwner* _owner = nullptr;
  int _depth = 0;
  Lifecycle _lifecycle = Lifecycle::initial;
  bool _dirty = true;
  bool _inDirtyList = false;
  bool _hadDependencies = false;
  std::set<InheritedElement*> _dependencies;
  mutable std::shared_ptr<Element*> _weakCell;  // cleared when the element goes
};

// An element with one child that it builds (stateless and stateful widgets, proxies).
class ComponentElement : public Element {
public:
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  Element* child() const { return _child.get(); }

protected:
  void mount(Element* parent) override;
  void performRebuild() override;
  virtual WidgetRef build() = 0;
  Element* renderChildCarrier() const override { return _child.get(); }
  std::unique_ptr<Element> releaseChild(Element& child) override;

private:
  std::unique_ptr<Element> _child;
};

// Keeps the list of elements that need a rebuild and rebuilds them, shallowest first.
class BuildOwner {
public:
  std::function<void()> onBuildScheduled;
  // The frame scheduler of this tree (set by the binding).
  WidgetsBinding* binding = nullptr;

  void scheduleBuildFor(Element* element);
  // Runs `callback`, then rebuilds the dirty elements in depth order: all of them, or with a
  // scope only those inside it (the rest wait for the next build).
  void buildScope(const std::function<void()>& callback = {}, const Element* scope = nullptr);
  bool hasDirtyElements() const;
  void forget(Element* element);
  // Unmounts the elements removed during this frame that nobody took back.
  void finalizeTree();

private:
  friend class Element;
  std::vector<Element*> _dirty;
  std::vector<std::unique_ptr<Element>> _inactive;
  bool _building = false;
};

}  // namespace ui
