/*
 * Updates pass-through elements and tells dependents when inherited data changes. An update swaps
 * the widget, runs the updated() hook and then rebuilds the child. For inherited elements that
 * hook notifies the dependents, whose links are kept on both sides and must be removed together.
 */
#include "toolkit/widgets/inherited.h"

namespace ui {

void ProxyElement::update(const WidgetRef& newWidget) {
  // Keeps the old widget alive for updated(), which compares it with the new one.
  WidgetRef old = widgetRef();
  Element::update(newWidget);
  updated(static_cast<const ProxyWidget&>(*old));
  rebuild();
}

std::unique_ptr<Element> InheritedWidget::createElement() const { return std::make_unique<InheritedElement>(); }

void InheritedElement::updated(const ProxyWidget& oldWidget) {
  const auto& now = static_cast<const InheritedWidget&>(widget());
  const auto& old = static_cast<const InheritedWidget&>(oldWidget);
  if (!now.updateShouldNotify(old)) return;
  // A dependent may drop its dependency while being told; walk a copy.
  std::map<Element*, unsigned> dependents = _dependents;
  // A dependent that has dropped out since the copy was made is skipped. One registered for all
  // aspects is told without the finer check.
  for (auto [d, aspects] : dependents)
    if (_dependents.count(d) && (aspects == Element::kAllAspects || now.updateShouldNotifyDependent(old, aspects)))
      d->didChangeDependencies();
}

void InheritedElement::unmount() {
  // Clears each dependent's link back to this element, so none is left pointing at it after it
  // goes.
  for (auto& [d, aspects] : _dependents) d->_dependencies.erase(this);
  _dependents.clear();
  ProxyElement::unmount();
}

std::unique_ptr<Element> ParentDataWidget::createElement() const { return std::make_unique<ParentDataElement>(); }

std::unique_ptr<Element> NotificationListenerBase::createElement() const { return std::make_unique<ProxyElement>(); }

std::unique_ptr<Element> KeyedSubtreeWidget::createElement() const { return std::make_unique<ProxyElement>(); }

WidgetRef KeyedSubtree(Key key, WidgetRef child) { return make<KeyedSubtreeWidget>(std::move(child), std::move(key)); }

void Notification::dispatch(const BuildContext& target) const { target.dispatchNotification(*this); }

}  // namespace ui
