// Widgets that wrap one child and pass it through: inherited widgets that descendants depend
// on, parent data for the render object below, notification listeners and keyed subtrees.
#pragma once

#include <functional>
#include <map>

#include "toolkit/widgets/element.h"

namespace ui {

class ProxyWidget : public Widget {
public:
  ProxyWidget(WidgetRef child, Key key = {}) : Widget(std::move(key)), child(std::move(child)) {}
  const WidgetRef child;
};

class ProxyElement : public ComponentElement {
protected:
  void update(const WidgetRef& newWidget) override;
  WidgetRef build() override { return static_cast<const ProxyWidget&>(widget()).child; }
  // The configuration changed from `oldWidget`, before the child is rebuilt.
  virtual void updated(const ProxyWidget& oldWidget) { (void)oldWidget; }
};

// Data made available to a subtree; elements that read it with dependOnInheritedWidgetOfExactType
// rebuild when a new one says it differs.
class InheritedWidget : public ProxyWidget {
public:
  using ProxyWidget::ProxyWidget;
  virtual bool updateShouldNotify(const InheritedWidget& oldWidget) const = 0;
  // Whether a dependent on `aspects` (bits of this widget's own) must rebuild; asked only after
  // updateShouldNotify said yes.
  virtual bool updateShouldNotifyDependent(const InheritedWidget& oldWidget, unsigned aspects) const {
    (void)oldWidget;
    (void)aspects;
    return true;
  }
  std::unique_ptr<Element> createElement() const override;
};

class InheritedElement : public ProxyElement {
public:
  // Each dependent with the aspects it reads.
  const std::map<Element*, unsigned>& dependents() const { return _dependents; }

protected:
  friend class Element;
  void updated(const ProxyWidget& oldWidget) override;
  void unmount() override;

private:
  std::map<Element*, unsigned> _dependents;
};

// Writes settings into the parent data of the nearest render object below (flex factors,
// stack positions), for the render object that lays it out.
class ParentDataWidget : public ProxyWidget {
public:
  using ProxyWidget::ProxyWidget;
  virtual void applyParentData(RenderObject& renderObject) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class ParentDataElement : public ProxyElement {
public:
  void applyTo(RenderObject& renderObject) const {
    static_cast<const ParentDataWidget&>(widget()).applyParentData(renderObject);
  }

protected:
  void updated(const ProxyWidget&) override { renderChildChanged(); }
};

// Something that happened below that ancestors may want to know (a size change, a scroll).
class Notification {
public:
  virtual ~Notification() = default;
  void dispatch(const BuildContext& target) const;
};

class NotificationListenerBase : public ProxyWidget {
public:
  using ProxyWidget::ProxyWidget;
  // True when handled: the notification goes no further up.
  virtual bool handle(const Notification& n) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

template <class T>
struct NotificationListenerProps {
  std::function<bool(const T&)> onNotification;
  WidgetRef child;
  Key key;
};

// Receives notifications of type T (and subtypes) from below.
template <class T>
class NotificationListener : public NotificationListenerBase {
public:
  explicit NotificationListener(NotificationListenerProps<T> p)
      : NotificationListenerBase(p.child, p.key), onNotification(std::move(p.onNotification)) {}
  const std::function<bool(const T&)> onNotification;
  bool handle(const Notification& n) const override {
    auto* t = dynamic_cast<const T*>(&n);
    return t && onNotification && onNotification(*t);
  }
};

// Gives a subtree a key without another widget around it.
class KeyedSubtreeWidget : public ProxyWidget {
public:
  using ProxyWidget::ProxyWidget;
  std::unique_ptr<Element> createElement() const override;
};
WidgetRef KeyedSubtree(Key key, WidgetRef child);

}  // namespace ui
