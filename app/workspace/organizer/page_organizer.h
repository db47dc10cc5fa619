// The page organizer of a document tab, shown instead of the document view while the workspace's
// organizer flag is set; its page grid and tools come with the organizer itself.
#pragma once

#include "app/workspace/workspace_bound.h"

namespace vellora {

class PageOrganizer final : public WorkspaceBoundWidget {
public:
  using WorkspaceBoundWidget::WorkspaceBoundWidget;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
