// The thumbnails panel of the sidebar: one thumbnail per page, following the page most visible in
// the document view and moving the view to the page picked by pointer or arrow keys. Only the rows
// in view ask for their pictures.
#pragma once

#include <chrono>

#include "app/workspace/arena/sidebar/sidebar_bound.h"

namespace vellora {

class ThumbContents final : public SidebarBoundWidget {
public:
  // The module's standard thumbnail height, 200 × 11 ÷ 8.5.
  static constexpr double kRowHeight = 200 * 11 / 8.5;
  static constexpr std::chrono::milliseconds kScrollDuration{120};

  explicit ThumbContents(std::shared_ptr<Workspace> workspace, ui::Key key = {})
      : SidebarBoundWidget(std::move(workspace), SidebarTab::thumbs, std::move(key)) {}
  std::unique_ptr<ui::StateBase> createState() const override;

  // A row's key: "Thumb/" and the page index.
  static ui::Key rowKey(int index);
};

}  // namespace vellora
