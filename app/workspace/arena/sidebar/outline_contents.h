// The outline panel of the sidebar: the document's bookmarks as an editable tree that follows the
// part of the document in view, moves the view to the bookmark picked by the user, and adds,
// removes, renames and retargets bookmarks from its toolbar, its context menu and the text
// selection.
#pragma once

#include <chrono>
#include <string>

#include "app/workspace/arena/sidebar/sidebar_bound.h"

namespace vellora {

class OutlineContents final : public SidebarBoundWidget {
public:
  static constexpr double kIndentStep = 20;
  static constexpr double kArrowBox = 28;
  static constexpr std::chrono::milliseconds kIndentAnimation{200};
  static constexpr std::chrono::milliseconds kContextMenuDelay{200};
  // A bookmark added from the selection is renamed this long after it was made.
  static constexpr std::chrono::milliseconds kRenameDelay{150};

  explicit OutlineContents(std::shared_ptr<Workspace> workspace, ui::Key key = {})
      : SidebarBoundWidget(std::move(workspace), SidebarTab::outline, std::move(key)) {}
  std::unique_ptr<ui::StateBase> createState() const override;

  // The guide shown for an empty outline, and a row's title by the bookmark's title.
  static const ui::Key emptyGuideKey;
  static ui::Key titleKey(const std::string& title);
};

}  // namespace vellora
