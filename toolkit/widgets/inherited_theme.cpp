/*
 * Keeps the first theme met of each dynamic type on the way up, then rebuilds that nesting around
 * another widget.
 */
#include "toolkit/widgets/inherited_theme.h"

#include <typeindex>
#include <unordered_set>

namespace ui {

CapturedThemes InheritedTheme::capture(const BuildContext& from, const BuildContext* to) {
  std::vector<std::shared_ptr<const InheritedTheme>> themes;
  std::unordered_set<std::type_index> seen;
  from.visitAncestorElements([&](Element& e) {
    if (&e == to) return false;
    if (auto theme = std::dynamic_pointer_cast<const InheritedTheme>(e.widgetRef());
        theme && seen.insert(typeid(*theme)).second) {
      themes.push_back(std::move(theme));
    }
    return true;
  });
  return CapturedThemes(std::move(themes));
}

WidgetRef CapturedThemes::wrap(WidgetRef child) const {
  // The first theme wraps first and ends up innermost: with A nearest and B above it, the result
  // is B(A(child)).
  for (const auto& theme : _themes) child = theme->wrap(std::move(child));
  return child;
}

}  // namespace ui
