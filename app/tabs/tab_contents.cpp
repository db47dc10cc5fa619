/*
 * Keeps the bodies of shown tabs stacked and lets just the selected one appear. The container
 * follows the tab model: each change drops the pages of closed tabs, then gives a newly selected
 * tab a page. Each page wraps its body in a shim that listens to the tab itself and swaps the body
 * for an empty box once the tab is closed.
 */
#include "app/tabs/tab_contents.h"

#include <map>

#include "app/tabs/window_scope.h"
#include "app/tabs/tab_model.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

class TabContentsContainerState final : public ui::State<TabContentsContainer> {
  void initState() override {
    _model = widget().model;
    if (!_model) _model = tabModelOf(context());
    // Without a model there is nothing to follow, and build yields an empty stack.
    if (!_model) return;
    _subscription = _model->listen([this] { onModelChanged(); });
    showTab(_model->selectedOrNull());
  }

  void dispose() override { _subscription.cancel(); }

  // Page numbers are never reused: a closed tab's page stays empty for good.
  void showTab(const TabRef& tab) {
    if (!tab || tab == _selectedTab) return;
    _selectedTab = tab;
    // The number stays on the tab, so selecting it again finds the same page. With pages 0 and 1
    // shown and 0 closed, the next tab gets 2.
    if (!tab->contentsPage) {
      tab->contentsPage = _nextPage++;
      _pages[*tab->contentsPage] = tab;
    }
  }

  // Also when the selection stays: a closed tab's page goes, and with it the last hold on the tab,
  // its body and what the body shows (a document's workspace, editor and pages).
  void onModelChanged() {
    setState([&] {
      std::erase_if(_pages, [](const auto& page) { return page.second->closed(); });
      if (_selectedTab && _selectedTab->closed()) _selectedTab.reset();
      showTab(_model->selectedOrNull());
    });
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    std::vector<ui::WidgetRef> pages;
    for (const auto& [page, tab] : _pages) {
      // Unselected pages stay in the tree, merely offstage, and so keep their state; the key ties
      // that state to its page when a neighbour goes.
      pages.push_back(ui::Offstage({.offstage = tab != _selectedTab,
                                    .child = ui::make<ContentsShim>(tab, tab->contents()),
                                    .key = ui::ValueKey(page)}));
    }
    return ui::Stack({.fit = ui::StackFit::expand,
                      .children = std::move(pages),
                      .key = ui::ValueKey(std::string("TabPages"))});
  }

  TabModel* _model = nullptr;
  ui::Subscription _subscription;
  int _nextPage = 0;
  TabRef _selectedTab;
  std::map<int, TabRef> _pages;
};

class ContentsShimState final : public ui::State<ContentsShim> {
  void initState() override { subscribe(); }
  void didUpdateWidget(const ContentsShim& old) override {
    if (old.tab != widget().tab) subscribe();
  }
  void dispose() override { _subscription.cancel(); }

  void subscribe() {
    _subscription = widget().tab->listen([this] {
      // Selection changes also arrive here; only closing needs a rebuild.
      if (mounted() && widget().tab->closed()) setState({});
    });
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    if (widget().tab->closed()) return ui::SizedBox({});
    return widget().body;
  }

  ui::Subscription _subscription;
};

}  // namespace

std::unique_ptr<ui::StateBase> TabContentsContainer::createState() const {
  return std::make_unique<TabContentsContainerState>();
}

std::unique_ptr<ui::StateBase> ContentsShim::createState() const { return std::make_unique<ContentsShimState>(); }

}  // namespace vellora
