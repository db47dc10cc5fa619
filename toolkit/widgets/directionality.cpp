/*
 * Both lookups go through maybeOf, so of() registers the same dependency and only adds the
 * left-to-right fallback.
 */
#include "toolkit/widgets/directionality.h"

namespace ui {

std::optional<TextDirection> Directionality::maybeOf(BuildContext& context) {
  const auto* d = context.dependOnInheritedWidgetOfExactType<Directionality>();
  if (!d) return std::nullopt;
  return d->textDirection;
}

TextDirection Directionality::of(BuildContext& context) { return maybeOf(context).value_or(TextDirection::ltr); }

}  // namespace ui
