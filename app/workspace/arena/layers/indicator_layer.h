// The page indicator in the bottom-right corner of the document view: the current page and the
// page count, and while the pointer is over it the back and forward buttons through the view's
// position history and a field to jump to a typed page. It shows whenever the page changes and
// fades out when left alone; a faded indicator still takes the pointer, which brings it back.
#pragma once

#include <memory>

#include "app/workspace/arena/layers/element_layers.h"
#include "toolkit/base/clock.h"

namespace vellora {

struct PageIndicatorMetrics {
  static constexpr double kExpandedWidth = 210, kHeight = 42, kMargin = 16;
  static constexpr double kButtonsWidth = 80, kFieldWidth = 48, kFieldMargin = 8;
  static constexpr ui::Duration kHideDelay = std::chrono::milliseconds(3000);
  static constexpr ui::Duration kCollapseDelay = std::chrono::milliseconds(300);
  static constexpr ui::Duration kResize = std::chrono::milliseconds(300);
  static constexpr ui::Duration kFadeIn = std::chrono::milliseconds(300);
  static constexpr ui::Duration kFadeOut = std::chrono::milliseconds(1000);
  // Collapsed, wide enough for the page count.
  static double collapsedWidth(int pageCount) { return pageCount < 1000 ? 100 : 120; }
};

}  // namespace vellora
