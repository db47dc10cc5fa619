// A layer's child laid at a rectangle of the view.
#pragma once

#include "app/base/geometry.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

inline ui::WidgetRef placed(const Rect& rect, ui::WidgetRef child, ui::Key key = {}) {
  return ui::Positioned({.left = rect.left,
                         .top = rect.top,
                         .width = rect.width(),
                         .height = rect.height(),
                         .child = std::move(child),
                         .key = std::move(key)});
}

}  // namespace vellora
