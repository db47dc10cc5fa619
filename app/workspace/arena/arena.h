// The document arena of a document tab: for now the document view of its editor alone; the
// sidebar, mode bars, floating bars and find pad join it around the view.
#pragma once

#include "app/workspace/workspace_bound.h"

namespace vellora {

class Arena final : public WorkspaceBoundWidget {
public:
  using WorkspaceBoundWidget::WorkspaceBoundWidget;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
