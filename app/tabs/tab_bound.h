// The base of views bound to one tab: they follow the tab's notifications and learn when it is
// selected or unselected.
#pragma once

#include <memory>

#include "app/tabs/tab_data.h"
#include "toolkit/base/subscription.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class TabBoundWidget : public ui::StatefulWidget {
public:
  explicit TabBoundWidget(TabRef tab, ui::Key key = {}) : StatefulWidget(std::move(key)), tab(std::move(tab)) {}
  const TabRef tab;
};

template <class W>
class TabBoundState : public ui::State<W> {
protected:
  void initState() override { bind(); }

  void didUpdateWidget(const W& oldWidget) override {
    if (oldWidget.tab != this->widget().tab) bind();
    this->setState({});
  }

  void dispose() override { _tabSubscription.cancel(); }

  virtual void onTabSelected() {}
  virtual void onTabUnselected() {}
  // Subclasses that override it call this first.
  virtual void onTabUpdated() {
    const bool selected = this->widget().tab->selected();
    if (selected == _selected) return;
    _selected = selected;
    if (selected) {
      onTabSelected();
    } else {
      onTabUnselected();
    }
  }

  bool tabSelected() const { return _selected; }

private:
  void bind() {
    _tabSubscription = this->widget().tab->listen([this] { onTabUpdated(); });
    _selected = this->widget().tab->selected();
  }

  ui::Subscription _tabSubscription;
  bool _selected = false;
};

}  // namespace vellora
