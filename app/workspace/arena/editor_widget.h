// The document view of a tab: the engine's pages with the interactive layers above them (root,
// annotation, content, indicator), rebuilt on every engine frame, mode change and selection change.
// It tells the engine when its tab comes to the foreground or goes to the background.
#pragma once

#include "app/workspace/workspace_bound.h"

namespace vellora {

class EditorWidget final : public WorkspaceBoundWidget {
public:
  using WorkspaceBoundWidget::WorkspaceBoundWidget;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
