// The base of the sidebar's three panels: each is given its tab, reaches the tab's workspace, and
// realigns itself with the document view whenever the sidebar changes while its tab is active.
#pragma once

#include <memory>

#include "app/workspace/workspace.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class SidebarBoundWidget : public ui::StatefulWidget {
public:
  SidebarBoundWidget(std::shared_ptr<Workspace> workspace, SidebarTab tab, ui::Key key = {})
      : StatefulWidget(std::move(key)), workspace(std::move(workspace)), tab(tab) {}
  const std::shared_ptr<Workspace> workspace;
  const SidebarTab tab;
};

template <class W>
class SidebarState : public ui::State<W> {
public:
  SidebarData& sidebar() const { return workspace().sidebar(); }
  Workspace& workspace() const { return *this->widget().workspace; }
  Editor& editor() const { return workspace().editor(); }
  ui::FocusScopeNode& focusNode() const { return sidebar().focusNode(this->widget().tab); }
  // Whether the sidebar shows this panel's tab (shown or not).
  bool active() const { return sidebar().activeTab() == this->widget().tab; }

protected:
  void initState() override {
    ui::State<W>::initState();
    _subscription = sidebar().listen([this] {
      if (this->mounted() && active()) followView();
    });
  }
  void dispose() override {
    _subscription.cancel();
    ui::State<W>::dispose();
  }
  // Brings the panel in line with the document view.
  virtual void followView() {}

private:
  ui::Subscription _subscription;
};

}  // namespace vellora
