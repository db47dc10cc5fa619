// Views bound to one document tab: they follow their workspace's notifications (after the tab
// selection bookkeeping) and reach its editor.
#pragma once

#include <memory>

#include "app/tabs/tab_bound.h"
#include "app/workspace/workspace.h"

namespace vellora {

class WorkspaceBoundWidget : public TabBoundWidget {
public:
  explicit WorkspaceBoundWidget(std::shared_ptr<Workspace> workspace, ui::Key key = {})
      : TabBoundWidget(workspace, std::move(key)), workspace(std::move(workspace)) {}
  const std::shared_ptr<Workspace> workspace;
};

template <class W>
class WorkspaceBoundState : public TabBoundState<W> {
public:
  Workspace& workspace() const { return *this->widget().workspace; }
  Editor& editor() const { return workspace().editor(); }

protected:
  void onTabUpdated() override {
    TabBoundState<W>::onTabUpdated();
    if (this->mounted()) onWorkspaceChanged();
  }
  // The workspace notified its listeners; nothing unless a view needs it.
  virtual void onWorkspaceChanged() {}
};

}  // namespace vellora
