// Views bound to one document tab: they follow their workspace's notifications and reach its
// editor.
#pragma once

#include <memory>

#include "app/workspace/workspace.h"
#include "toolkit/base/subscription.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class WorkspaceBoundWidget : public ui::StatefulWidget {
public:
  explicit WorkspaceBoundWidget(std::shared_ptr<Workspace> workspace, ui::Key key = {})
      : StatefulWidget(std::move(key)), workspace(std::move(workspace)) {}
  const std::shared_ptr<Workspace> workspace;
};

template <class W>
class WorkspaceBoundState : public ui::State<W> {
public:
  Workspace& workspace() const { return *this->widget().workspace; }
  Editor& editor() const { return workspace().editor(); }

protected:
  void initState() override { subscribe(); }
  void didUpdateWidget(const W& old) override {
    if (old.workspace != this->widget().workspace) subscribe();
    this->setState({});
  }
  void dispose() override { _subscription.cancel(); }

  // The workspace notified its listeners.
  virtual void onWorkspaceChanged() {}

private:
  void subscribe() {
    _subscription = this->widget().workspace->listen([this] {
      if (this->mounted()) onWorkspaceChanged();
    });
  }

  ui::Subscription _subscription;
};

}  // namespace vellora
