// The document arena of a document tab: the sidebar on the left, the document view in the middle
// with the annotation and content mode bars floating over its top edge, the find pad on the right,
// and the floating bar of the selected element above everything. While it lives it serves its
// editor's add-signature dialog.
#pragma once

#include <chrono>

#include "app/workspace/workspace_bound.h"

namespace vellora {

class Arena final : public WorkspaceBoundWidget {
public:
  // A mode bar slides to its place over this long.
  static constexpr std::chrono::milliseconds kModebarAnimation{160};
  // A mode bar's top edge when shown, and out of sight above the view.
  static constexpr double kModebarShownTop = 4;
  static constexpr double kModebarHiddenTop = -40;

  using WorkspaceBoundWidget::WorkspaceBoundWidget;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
