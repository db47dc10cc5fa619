// The find pad on the right of the document: the hits of the tab's search, each page's number
// above its hits, with the count, arrows to step through them and a divider to widen the pad. It
// never takes the keyboard focus, so the query field keeps it.
#pragma once

#include <chrono>
#include <string>

#include "app/workspace/workspace_bound.h"

namespace vellora {

class Findpad final : public WorkspaceBoundWidget {
public:
  static constexpr std::chrono::milliseconds kSlide{300};
  static constexpr std::chrono::milliseconds kFollow{400};
  static constexpr double kDividerWidth = 5;

  using WorkspaceBoundWidget::WorkspaceBoundWidget;
  std::unique_ptr<ui::StateBase> createState() const override;

  // Keys of its parts, for whoever drives it.
  static ui::Key headerKey();
  static ui::Key backwardKey();
  static ui::Key forwardKey();
  static ui::Key dividerKey();
  static ui::Key listKey();
  static ui::Key hitKey(std::int64_t index);
};

}  // namespace vellora
