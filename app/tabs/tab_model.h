// The window's ordered tab list with exactly one selected tab: restored from the state the host
// kept, opened, selected, replaced and closed here, written back when the window closes. The
// list lives in a container controller, which the tab strip shows and animates.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/action_collaborators.h"
#include "app/base/logger.h"
#include "app/controls/container/ui_front_ends.h"
#include "app/tabs/document_tab.h"
#include "app/tabs/tab_data.h"
#include "app/window/window_collaborators.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/stream.h"
#include "toolkit/base/subscription.h"

namespace vellora {

class HomeTab;
class MyIntent;
enum class InternalState;

class TabModel final : public WindowTabModel,
                       public TabCommands,
                       public TabList,
                       public ui::ChangeNotifier,
                       public Logging {
public:
  using Controller = UITableViewController<TabRef>;

  struct Options {
    TabModelCallbacks callbacks;
    DocumentTabFactory documents;
    // The window's life-cycle state; the running window's when unset.
    std::function<InternalState()> windowState;
  };
  TabModel(Options options, const ui::Json& savedTabs);
  ~TabModel() override;

  // Queries.
  std::vector<TabRef> tabs() const { return _controller->items(); }
  // Counting insertions and deletions the controller accepted but has not carried out yet.
  int length() const { return _controller->lengthIncludePending(); }
  TabRef selectedOrNull() const;
  int selectedIndex() const;
  int indexOf(const TabData& tab) const;
  TabRef last() const;
  void setSelected(const TabRef& tab);
  Controller& controller() { return *_controller; }
  ui::ValueNotifier<int>& animationEndCount() { return _animationEndCount; }
  bool closingAll() const { return _closingAll; }
  bool isClosed() const { return _closed; }
  const std::vector<TabRef>& disposingTabs() const { return _disposingTabs; }
  // "TabModel ( carried-out -> length )"
  std::string toString() const;

  // Opening.
  void openHome() override;
  void openHomeWithIntent(const MyIntent& intent) override;
  void openWorkspaces(const std::vector<std::string>& urls) override;
  void openWorkspaceWithNewDocumentInput(const ui::Json& inputs) override;

  // Selection.
  void selectPrevTab() override;
  void selectNextTab() override;

  // Closing.
  ui::Future<bool> closeTab(TabRef tab);
  void closeSelectedTab() override;
  // `tab`: a TabRef, as the tab strip's menu hands it out.
  void closeOthers(const std::any& tab) override;
  void closeRightTabs(const std::any& tab) override;
  ui::Future<bool> closeOthersTabs(TabRef tab);
  ui::Future<bool> closeRightTabsOf(TabRef tab);
  ui::Future<bool> shouldCloseAllTabs() override;

  // Persistence.
  ui::Json save() override;

  ui::Stream<TabModelEvent>& events() override { return _events; }
  ActionWorkspace* currentWorkspace() override;

  // TabList.
  bool isSelectedTab(const TabData& tab) const override;
  bool isCarriedOutTab(const TabData& tab) const override;
  bool isLastTab(const TabData& tab) const override;
  void _tabDidFinishDisposing(TabData& tab) override;
  bool _replaceTab(TabData& tab, TabRef replacement) override;

private:
  struct InitialTabsConfig {
    std::vector<TabRef> tabs;
    TabRef selected;
    static InitialTabsConfig defaultConfig();
  };
  InitialTabsConfig _restoreInitialTabsConfig(const ui::Json& list);
  bool windowClosingOrLater() const;
  bool windowInNormalState() const;
  void _createInternal(const TabRef& tab);
  void _createWorkspaceInternal(const DocumentTabRef& workspace);
  ui::Future<bool> _closeTabs(std::vector<TabRef> tabs);
  void _closeTabInternal(const TabRef& tab);
  ui::Future<void> _awaitUtilAnimationEnd();
  void _onWillSelect(const std::optional<TabRef>& tab);
  void _onDidSelect(const std::optional<TabRef>& tab);
  void _onDidInsert(const std::vector<TabRef>& tabs);
  void _onDidDelete(const std::vector<TabRef>& tabs);
  void _onDidReplace(const TabRef& oldTab, const TabRef& newTab);
  void _notify();
  void emit(const std::string& type, const std::vector<TabRef>& tabs);
  void dispose();
  TabRef adopt(TabRef tab);
  static std::optional<TabRef> tabOf(const std::any& value);

  Options _options;
  std::unique_ptr<Controller> _controller;
  bool _closingAll = false;
  bool _closed = false;
  bool _disposed = false;
  std::vector<TabRef> _disposingTabs;
  ui::Stream<TabModelEvent> _events;
  ui::ValueNotifier<int> _animationEndCount{0};
  TabRef _previousSelection;
  ui::Subscription _prefsSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora
