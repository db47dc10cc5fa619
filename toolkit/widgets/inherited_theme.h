// Themes that a popup or a dialog carries with it: the route captures the themes between its
// anchor and the navigator when it is pushed and puts them back around its content in the overlay,
// which lies outside the anchor's subtree.
#pragma once

#include <vector>

#include "toolkit/widgets/inherited.h"

namespace ui {

class CapturedThemes;

class InheritedTheme : public InheritedWidget {
public:
  using InheritedWidget::InheritedWidget;
  // This theme again, around `child`.
  virtual WidgetRef wrap(WidgetRef child) const = 0;

  // The nearest theme of each kind above `from`, up to `to` (an ancestor of `from`; the root when
  // null or not an ancestor). `to`'s own themes are not taken: the overlay already sees them.
  static CapturedThemes capture(const BuildContext& from, const BuildContext* to);
};

class CapturedThemes {
public:
  CapturedThemes() = default;
  explicit CapturedThemes(std::vector<std::shared_ptr<const InheritedTheme>> themes) : _themes(std::move(themes)) {}
  // `child` inside every captured theme, the nearest innermost.
  WidgetRef wrap(WidgetRef child) const;
  bool empty() const { return _themes.empty(); }

private:
  std::vector<std::shared_ptr<const InheritedTheme>> _themes;  // nearest first
};

}  // namespace ui
