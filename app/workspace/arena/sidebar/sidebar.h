// The sidebar of a document tab, left of the document view: a panel that slides open to the
// sidebar's width with the tab bar of the outline, thumbnails and annotation panels over the
// active panel, and beside it the divider that drags the width.
#pragma once

#include <chrono>

#include "app/workspace/workspace_bound.h"

namespace vellora {

class Sidebar final : public WorkspaceBoundWidget {
public:
  static constexpr std::chrono::milliseconds kWidthAnimation{300};
  static constexpr std::chrono::milliseconds kPageAnimation{200};
  static constexpr double kDividerWidth = 5;
  static constexpr double kTabBarWidth = 196;
  static constexpr double kTabBarHeight = 36;
  static constexpr double kTabButtonWidth = 56;
  static constexpr double kTabButtonHeight = 24;

  using WorkspaceBoundWidget::WorkspaceBoundWidget;
  std::unique_ptr<ui::StateBase> createState() const override;

  // Keys of the parts: "SidebarPanel", "SidebarDivider", "SidebarPages", and "SidebarTab/" with the
  // tab's name for each tab button.
  static ui::Key tabButtonKey(SidebarTab tab);
};

}  // namespace vellora
