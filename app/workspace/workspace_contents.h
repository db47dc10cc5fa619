// The body of a document tab: nothing while the document loads, the password view while the
// engine waits for the password, the failure view when the document cannot be opened, and once it
// is open a vertical pager of the document arena and the page organizer, which the workspace's
// organizer flag switches between.
#pragma once

#include <chrono>

#include "app/workspace/workspace_bound.h"

namespace vellora {

class WorkspaceContents final : public WorkspaceBoundWidget {
public:
  // The password field and the Unlock button stay disabled this long after a submission.
  static constexpr std::chrono::milliseconds kSubmitPause{200};
  static constexpr std::chrono::milliseconds kPagerAnimation{300};

  using WorkspaceBoundWidget::WorkspaceBoundWidget;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
