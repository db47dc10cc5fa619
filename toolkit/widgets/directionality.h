// The text direction of a subtree. Every standard widget that lays out along a line (text, rows,
// alignment, padding, stacks, text fields) reads it, so a right-to-left subtree mirrors.
#pragma once

#include "toolkit/painting/text_direction.h"
#include "toolkit/widgets/inherited.h"

namespace ui {

class Directionality final : public InheritedWidget {
public:
  Directionality(TextDirection textDirection, WidgetRef child, Key key = {})
      : InheritedWidget(std::move(child), std::move(key)), textDirection(textDirection) {}
  const TextDirection textDirection;

  // The nearest direction (registers a dependency); left to right where none is set.
  static TextDirection of(BuildContext& context);
  // The same, or nothing where none is set.
  static std::optional<TextDirection> maybeOf(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const Directionality&>(old).textDirection != textDirection;
  }
};

}  // namespace ui
