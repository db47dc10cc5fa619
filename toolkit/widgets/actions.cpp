/*
 * Finds the action that answers an intent by walking from a context up through the enclosing
 * action maps. One visitor serves two rules: the find functions stop at the nearest registration
 * even if it is disabled, while maybeInvoke passes over disabled ones. Handlers and overridable
 * actions keep a weak element and search again on each use, so they follow later changes to the
 * tree.
 */
#include "toolkit/widgets/actions.h"

#include <cxxabi.h>

#include <cstdlib>

#include "toolkit/base/errors.h"

namespace ui {

std::string Intent::toString() const {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(*this).name();
  // The demangler allocates the name with malloc, so it is freed here once copied. Freeing null
  // after a failure is harmless.
  std::free(name);
  // Keeps what follows the last "::", so "ui::SaveIntent" becomes "SaveIntent".
  if (auto pos = out.rfind("::"); pos != std::string::npos) out = out.substr(pos + 2);
  return out;
}

WidgetRef Actions(ActionsProps props) { return make<ActionsWidget>(std::move(props)); }

namespace {

// Visits the action maps at and above `context`, nearest first, until `visit` returns true.
void visitActionMaps(BuildContext& context, const std::function<bool(const ActionMap&)>& visit) {
  if (auto* w = dynamic_cast<const ActionsWidget*>(&context.widget()); w && visit(w->props.actions)) return;
  context.visitAncestorElements([&](Element& e) {
    // The element walk continues on true while visit stops on true, hence the negation.
    if (auto* w = dynamic_cast<const ActionsWidget*>(&e.widget())) return !visit(w->props.actions);
    return true;
  });
}

}  // namespace

Action* ActionsWidget::maybeFind(BuildContext& context, std::type_index intentType) {
  Action* found = nullptr;
  visitActionMaps(context, [&](const ActionMap& map) {
    auto it = map.find(intentType);
    // A null action counts as no entry, so the search goes on upward.
    if (it == map.end() || !it->second) return false;
    found = it->second.get();
    return true;
  });
  return found;
}

Action* ActionsWidget::maybeFind(BuildContext& context, const Intent& intent) {
  // typeid on the reference gives the intent's dynamic type. An action registered for a base class
  // does not match a derived intent.
  return maybeFind(context, std::type_index(typeid(intent)));
}

Action* ActionsWidget::maybeFindEnabled(BuildContext& context, const Intent& intent) {
  Action* action = maybeFind(context, intent);
  return action && action->isEnabled(intent, &context) ? action : nullptr;
}

std::optional<std::any> ActionsWidget::maybeInvoke(BuildContext& context, const Intent& intent) {
  // Owns the action during the call, so it survives even if invoking it replaces the map that held
  // it.
  ActionRef found;
  visitActionMaps(context, [&](const ActionMap& map) {
    auto it = map.find(std::type_index(typeid(intent)));
    if (it == map.end() || !it->second || !it->second->isEnabled(intent, &context)) return false;
    found = it->second;
    return true;
  });
  if (!found) return std::nullopt;
  return found->invoke(intent, &context);
}

std::any ActionsWidget::invoke(BuildContext& context, const Intent& intent) {
  auto result = maybeInvoke(context, intent);
  if (!result) throw StateError("no enabled action for " + intent.toString());
  return *result;
}

std::function<void()> ActionsWidget::handler(BuildContext& context, IntentRef intent) {
  if (!intent || !maybeFindEnabled(context, *intent)) return nullptr;
  return [where = context.weak(), intent] {
    Element* element = where.get();
    if (!element) return;
    // Looked up afresh at each call, so an action replaced or disabled since the handler was made
    // is respected.
    if (auto* action = maybeFindEnabled(*element, *intent)) action->invoke(*intent, element);
  };
}

Action& OverridableAction::current(const Intent& intent) const {
  Element* context = _context.get();
  if (!context) return *_default;
  // The search can come back to this same action when its map is at or above the context. Without
  // the check it would call itself without end.
  if (auto* above = ActionsWidget::maybeFind(*context, intent); above && above != this) return *above;
  return *_default;
}

bool OverridableAction::isEnabled(const Intent& intent, BuildContext* context) const {
  return current(intent).isEnabled(intent, context);
}

bool OverridableAction::consumesKey(const Intent& intent) const { return current(intent).consumesKey(intent); }

std::any OverridableAction::invoke(const Intent& intent, BuildContext* context) {
  return current(intent).invoke(intent, context);
}

}  // namespace ui
