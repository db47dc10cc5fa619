/*
 * Runs the tabs of one window on top of a controller that holds the items and the selection.
 * Opening, selecting and replacing go to the controller, whose callbacks come back here to tell
 * the tabs, emit events and notify listeners on a later turn. Closing asks the tab first, then
 * keeps it in a disposing list until it reports that it is done. The last tab to close marks the
 * model closed; once no tab is left disposing, the model disposes itself.
 */
#include "app/tabs/tab_model.h"

#include "app/menu/intents.h"
#include "app/base/app_context.h"
#include "app/home/home_tab.h"
#include "app/prefs/prefs.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "toolkit/base/event_loop.h"

namespace vellora {
namespace {

constexpr auto kAnimationPoll = std::chrono::milliseconds(20);

}  // namespace

TabModel::InitialTabsConfig TabModel::InitialTabsConfig::defaultConfig() {
  auto home = std::make_shared<HomeTab>();
  return {{home}, home};
}

TabModel::TabModel(Options options, const ui::Json& savedTabs) : _options(std::move(options)) {
  InitialTabsConfig config = _restoreInitialTabsConfig(savedTabs);
  for (const auto& tab : config.tabs) tab->_attach(this);
  _controller = std::make_unique<Controller>([this] { return _closingAll; }, config.tabs, config.selected);
  // Nothing undoes the strip's edits; their history would hold every closed tab, and with it its
  // document, until the window closes.
  _controller->undoManager().pause();
  // The hooks are set after the initial tabs are in place, so nothing the controller does while it
  // is built reaches them.
  _controller->onWillSelect = [this](const std::optional<TabRef>& tab, UISelectionChangedCause) { _onWillSelect(tab); };
  _controller->onDidSelect = [this](const std::optional<TabRef>& tab) { _onDidSelect(tab); };
  _controller->onDidInsert = [this](int, const std::vector<TabRef>& tabs) { _onDidInsert(tabs); };
  _controller->onDidReplace = [this](const TabRef& oldTab, const TabRef& newTab) { _onDidReplace(oldTab, newTab); };
  _controller->onDidDelete = [this](const std::vector<TabRef>& tabs) { _onDidDelete(tabs); };
  _controller->onDidEndAnimation = [this] { _animationEndCount.setValue(_animationEndCount.value() + 1); };
  if (currentAppContext()) {
    _prefsSubscription = prefs().listen([this] { _notify(); });
  }
}

TabModel::~TabModel() {
  *_alive = false;
  // A tab can outlive the model through other owners; without this its list pointer would dangle.
  for (const auto& tab : _controller->items()) tab->_attach(nullptr);
  for (const auto& tab : _disposingTabs) tab->_attach(nullptr);
}

// Each entry has its own try, so one that throws is logged and skipped while the rest survive.
// When several entries are marked selected the last wins; when none is, the first tab is taken. A
// list that is no array, or yields no tab, ends in the single home tab.
TabModel::InitialTabsConfig TabModel::_restoreInitialTabsConfig(const ui::Json& list) {
  try {
    TRACE_EVENT("restore_tabs");
    InitialTabsConfig config;
    if (list.isArray()) {
      for (const auto& entry : list.asArray()) {
        try {
          if (!entry.isObject()) continue;
          const std::string type = entry["type"].isString() ? entry["type"].asString() : "";
          TabRef tab;
          if (type == "home") {
            tab = HomeTab::fromJSON(entry);
          } else if (type == "workspace" && _options.documents.fromJSON) {
            tab = _options.documents.fromJSON(entry);
          }
          if (!tab) continue;
          config.tabs.push_back(tab);
          if (entry["selected"].isBool() && entry["selected"].asBool()) config.selected = tab;
        } catch (const std::exception& e) {
          Logger::captureException(e, StackTrace::current());
        }
      }
    }
    if (!config.tabs.empty()) {
      if (!config.selected) config.selected = config.tabs.front();
      return config;
    }
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
  }
  return InitialTabsConfig::defaultConfig();
}

bool TabModel::windowClosingOrLater() const {
  if (_options.windowState) return _options.windowState() >= InternalState::closing;
  return win().isClosingOrLater();
}

bool TabModel::windowInNormalState() const {
  return (_options.windowState ? _options.windowState() : win().state()) == InternalState::inited;
}

TabRef TabModel::adopt(TabRef tab) {
  if (tab) tab->_attach(this);
  return tab;
}

// Queries.

TabRef TabModel::selectedOrNull() const { return _controller->selectedItem().value_or(nullptr); }

int TabModel::selectedIndex() const {
  TabRef selected = selectedOrNull();
  return selected ? indexOf(*selected) : -1;
}

// Compares addresses, so two tabs on the same file stay distinct; -1 when the tab is not among the
// controller's internal items.
int TabModel::indexOf(const TabData& tab) const {
  const auto& items = _controller->internalItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->data.as<TabRef>().get() == &tab) return static_cast<int>(i);
  }
  return -1;
}

TabRef TabModel::last() const {
  const auto& items = _controller->internalItems();
  return items.empty() ? nullptr : items.back()->data.as<TabRef>();
}

void TabModel::setSelected(const TabRef& tab) { _controller->selectItem(tab); }

std::string TabModel::toString() const {
  return "TabModel ( " + std::to_string(_controller->length()) + " -> " + std::to_string(length()) + " )";
}

bool TabModel::isSelectedTab(const TabData& tab) const {
  TabRef selected = selectedOrNull();
  return selected.get() == &tab;
}

// After dispose every tab counts as closed. The last tab needs this, because closing it leaves it
// in the controller.
bool TabModel::isCarriedOutTab(const TabData& tab) const { return indexOf(tab) >= 0 && !_disposed; }

bool TabModel::isLastTab(const TabData& tab) const {
  TabRef lastTab = last();
  return lastTab && lastTab.get() == &tab;
}

ActionWorkspace* TabModel::currentWorkspace() {
  auto* document = dynamic_cast<DocumentTab*>(selectedOrNull().get());
  return document ? document->actionWorkspace() : nullptr;
}

// Opening.

void TabModel::_createInternal(const TabRef& tab) {
  if (windowClosingOrLater()) return;
  adopt(tab);
  const bool skipAnimation = !prefs().alwaysShowTabs() && _controller->length() == 1;
  _controller->insert({tab}, {.select = true, .skipAnimation = skipAnimation});
}

void TabModel::_createWorkspaceInternal(const DocumentTabRef& workspace) {
  adopt(workspace);
  TabRef selected = selectedOrNull();
  // A selected home tab gives up its place to the document, and _onDidReplace then closes it.
  // Otherwise the document gets a tab of its own.
  if (dynamic_cast<HomeTab*>(selected.get())) {
    _controller->replace(selected, workspace);
  } else {
    _createInternal(workspace);
  }
}

void TabModel::openHome() {
  if (windowClosingOrLater()) return;
  _createInternal(std::make_shared<HomeTab>());
}

void TabModel::openHomeWithIntent(const MyIntent& intent) {
  if (windowClosingOrLater()) return;
  if (auto* home = dynamic_cast<HomeTab*>(selectedOrNull().get())) {
    home->switchModeWithIntent(intent);
  } else {
    _createInternal(HomeTab::withIntent(intent));
  }
}

void TabModel::openWorkspaces(const std::vector<std::string>& urls) {
  // Blank locations are dropped before counting, so "" and "/a.pdf" count as one document, which
  // may replace a selected home tab. Two or more are inserted together and replace nothing.
  std::vector<std::string> locations;
  for (const auto& url : urls) {
    if (!url.empty()) locations.push_back(url);
  }
  if (windowClosingOrLater() || locations.empty() || !_options.documents.withURL) return;
  if (locations.size() == 1) {
    if (DocumentTabRef tab = _options.documents.withURL(locations.front())) _createWorkspaceInternal(tab);
    return;
  }
  std::vector<TabRef> tabs;
  for (const auto& url : locations) {
    if (DocumentTabRef tab = _options.documents.withURL(url)) tabs.push_back(adopt(tab));
  }
  // The recent files hear of every location through the insertion's event, in list order.
  _controller->insert(tabs, {.select = true, .skipAnimation = true});
}

void TabModel::openWorkspaceWithNewDocumentInput(const ui::Json& inputs) {
  if (windowClosingOrLater() || !_options.documents.withNewDocumentInput) return;
  if (DocumentTabRef tab = _options.documents.withNewDocumentInput(inputs)) _createWorkspaceInternal(tab);
}

// Selection.

void TabModel::selectNextTab() {
  const int count = _controller->length();
  if (count == 0) return;
  // Wraps around: with 3 tabs, index 2 gives 3 % 3 = 0. With nothing selected the index is -1,
  // which gives the first tab.
  const int index = ((selectedIndex() + 1) % count + count) % count;
  _controller->selectItem(_controller->internalItems()[index]->data.as<TabRef>());
}

void TabModel::selectPrevTab() {
  const int count = _controller->length();
  if (count == 0) return;
  // In C++ -1 % 3 is -1, so the added count is what turns index 0 into (-1 + 3) % 3 = 2, the last
  // tab.
  const int index = ((selectedIndex() - 1) % count + count) % count;
  _controller->selectItem(_controller->internalItems()[index]->data.as<TabRef>());
}

bool TabModel::_replaceTab(TabData& tab, TabRef replacement) {
  if (windowClosingOrLater() || _disposed || !replacement) return false;
  const int index = indexOf(tab);
  if (index < 0) return false;
  const TabRef old = _controller->internalItems()[index]->data.as<TabRef>();
  adopt(replacement);
  _controller->replace(old, replacement);
  return true;
}

// The old selection has to be noted before the change; _onDidSelect takes it from here to unselect
// it.
void TabModel::_onWillSelect(const std::optional<TabRef>&) { _previousSelection = selectedOrNull(); }

void TabModel::_onDidSelect(const std::optional<TabRef>& tab) {
  // Closing all tabs moves the selection from neighbour to neighbour; stopping here keeps each of
  // them from loading its document on the way.
  if (windowClosingOrLater()) return;
  TabRef newTab = tab.value_or(nullptr);
  if (auto* document = dynamic_cast<DocumentTab*>(newTab.get())) {
    TRACE_PAGE("/workspace", ui::Json::object({{"doc", document->url()}}));
    tracer().setLastPDFDocumentURL(document->url());
  } else if (auto* home = dynamic_cast<HomeTab*>(newTab.get())) {
    TRACE_PAGE("/home/" + home->activeMode().id);
    tracer().setLastPDFDocumentURL("");
  }
  ui::Json items = ui::Json::array();
  for (const auto& item : tabs()) {
    auto* document = dynamic_cast<DocumentTab*>(item.get());
    items.push_back(document ? document->url() : std::string("Home"));
  }
  tracer().setContexts("Tabs", ui::Json::object({{"selected", selectedIndex()}, {"count", length()}, {"items", items}}));
  // Taken out and cleared, so the model does not keep a tab alive through it. The old tab hears
  // first; selecting the same tab again skips the unselect.
  TabRef previous = std::exchange(_previousSelection, nullptr);
  if (previous && previous != newTab) previous->_didUnselect();
  if (newTab) newTab->_didSelect();
  _notify();
}

// Insertions, deletions and replacements reported by the controller.

void TabModel::emit(const std::string& type, const std::vector<TabRef>& tabs) {
  TabModelEvent event{.type = type, .documentUrls = {}};
  for (const auto& tab : tabs) {
    if (auto* document = dynamic_cast<DocumentTab*>(tab.get()); document && !document->url().empty()) {
      event.documentUrls.push_back(document->url());
    }
  }
  // The stream delivers on a later turn, never inside the controller's callback.
  if (!_disposed) _events.add(std::move(event));
}

void TabModel::_onDidInsert(const std::vector<TabRef>& tabs) {
  emit("insert", tabs);
  _notify();
}

void TabModel::_onDidDelete(const std::vector<TabRef>& tabs) {
  emit("delete", tabs);
  _notify();
}

void TabModel::_onDidReplace(const TabRef& oldTab, const TabRef& newTab) {
  emit("insert", {newTab});
  emit("delete", {oldTab});
  // The replaced tab is not asked through shouldClose: it is told to discard, and its answer is
  // not awaited. The coroutine keeps the tab alive by itself.
  ui::unawaited(oldTab->_willClose(TabCloseDisposition::discardChanges));
  _notify();
}

void TabModel::_notify() {
  if (windowClosingOrLater() || _disposed) return;
  std::weak_ptr<bool> alive = _alive;
  ui::EventLoop::require().addTimer(ui::Duration{0}, [this, alive] {
    // `alive` is tested first, because the other checks touch `this`, which may be gone when the
    // timer fires. The state is checked again since the window may have started to close in
    // between.
    if (!alive.expired() && !_disposed && !windowClosingOrLater()) notifyListeners();
  });
}

// Closing.

ui::Future<bool> TabModel::closeTab(TabRef tab) {
  if (!tab) co_return false;
  // The pointer is taken by value, so the coroutine holds the tab across both waits. A cancel or a
  // refusal leaves it in place.
  const TabCloseDisposition disposition = co_await tab->shouldClose();
  if (disposition == TabCloseDisposition::cancel) co_return false;
  if (!co_await tab->_willClose(disposition)) co_return false;
  _closeTabInternal(tab);
  co_return true;
}

void TabModel::_closeTabInternal(const TabRef& tab) {
  // Held here before the controller lets go of it, until _tabDidFinishDisposing takes it out.
  _disposingTabs.push_back(tab);
  // The last tab is not deleted; `_closed` records the fact and shouldCloseAllTabs reads it.
  if (length() == 1) {
    _closed = true;
    if (_options.callbacks.didFinishClosingAllTabs) _options.callbacks.didFinishClosingAllTabs();
    return;
  }
  if (selectedOrNull() == tab) {
    const int index = indexOf(*tab);
    const auto& items = _controller->internalItems();
    if (index >= 0) {
      // The right neighbour comes first: of 3 tabs, closing index 1 selects 2, closing index 2
      // selects 1. The selection moves before the deletion.
      const int neighbour = index + 1 < static_cast<int>(items.size()) ? index + 1 : index - 1;
      if (neighbour >= 0) _controller->selectItem(items[neighbour]->data.as<TabRef>());
    }
  }
  _controller->deleteItems({tab});
}

ui::Future<bool> TabModel::_closeTabs(std::vector<TabRef> tabs) {
  for (const auto& tab : tabs) {
    // One at a time; the first tab that stays open ends the run, and those closed before it stay
    // closed.
    if (!co_await closeTab(tab)) co_return false;
  }
  co_return true;
}

std::optional<TabRef> TabModel::tabOf(const std::any& value) {
  if (const auto* tab = std::any_cast<TabRef>(&value)) return *tab;
  if (const auto* home = std::any_cast<std::shared_ptr<HomeTab>>(&value)) return *home;
  if (const auto* document = std::any_cast<DocumentTabRef>(&value)) return *document;
  return std::nullopt;
}

void TabModel::closeSelectedTab() {
  if (TabRef selected = selectedOrNull()) ui::unawaited(closeTab(selected));
}

ui::Future<bool> TabModel::closeOthersTabs(TabRef tab) {
  std::vector<TabRef> others;
  for (const auto& item : tabs()) {
    if (item != tab) others.push_back(item);
  }
  return _closeTabs(std::move(others));
}

ui::Future<bool> TabModel::closeRightTabsOf(TabRef tab) {
  std::vector<TabRef> all = tabs();
  // The tab must not be null; closeRightTabs checks that. Having nothing to the right counts as
  // success.
  const int index = indexOf(*tab);
  if (index < 0 || index + 1 >= static_cast<int>(all.size())) return ui::Future<bool>::value(true);
  return _closeTabs(std::vector<TabRef>(all.begin() + index + 1, all.end()));
}

void TabModel::closeOthers(const std::any& tab) {
  if (auto found = tabOf(tab); found && *found) ui::unawaited(closeOthersTabs(*found));
}

void TabModel::closeRightTabs(const std::any& tab) {
  if (auto found = tabOf(tab); found && *found) ui::unawaited(closeRightTabsOf(*found));
}

ui::Future<void> TabModel::_awaitUtilAnimationEnd() {
  while (_controller->isAnimating()) co_await ui::delay(kAnimationPoll);
}

ui::Future<bool> TabModel::shouldCloseAllTabs() {
  std::weak_ptr<bool> alive = _alive;
  _closingAll = true;
  co_await _awaitUtilAnimationEnd();
  for (const auto& tab : tabs()) {
    if (alive.expired()) co_return false;
    co_await _awaitUtilAnimationEnd();
    // The model may have been destroyed during the wait; its members must not be read then.
    if (alive.expired()) co_return false;
    // The close was called off meanwhile.
    if (windowInNormalState()) break;
    if (!co_await closeTab(tab)) break;
    if (alive.expired()) co_return false;
    if (_closed) co_return true;
  }
  if (alive.expired()) co_return false;
  if (_closed) co_return true;
  // Called off: the controller reads the flag through its callback, so it has to go back.
  _closingAll = false;
  co_return false;
}

void TabModel::_tabDidFinishDisposing(TabData& tab) {
  // Releases the hold taken in _closeTabInternal; a replaced tab was never listed and matches
  // nothing. `tab` stays valid, since the timer in didFinishDisposing has it locked.
  std::erase_if(_disposingTabs, [&](const TabRef& item) { return item.get() == &tab; });
  _notify();
  // Needs both the last tab closed and none still disposing; `_disposed` keeps the callback from
  // running twice.
  if (_disposingTabs.empty() && _closed && !_disposed) {
    if (_options.callbacks.didFinishDisposingAllTabs) _options.callbacks.didFinishDisposingAllTabs();
    dispose();
  }
}

void TabModel::dispose() {
  _disposed = true;
  // The hooks capture this model, so they are cleared while the controller lives on.
  _controller->onWillSelect = nullptr;
  _controller->onDidSelect = nullptr;
  _controller->onDidInsert = nullptr;
  _controller->onDidReplace = nullptr;
  _controller->onDidDelete = nullptr;
  _controller->onDidEndAnimation = nullptr;
  _prefsSubscription.cancel();
  _events.close();
}

// Persistence.

ui::Json TabModel::save() {
  ui::Json list = ui::Json::array();
  TabRef selected = selectedOrNull();
  for (const auto& tab : tabs()) {
    ui::Json entry = tab->props();
    if (auto* document = dynamic_cast<DocumentTab*>(tab.get())) {
      // A never-saved document has no location to restore from. If it was selected, no entry
      // carries the mark and the restore picks the first tab.
      if (document->url().empty()) continue;
      entry.set("url", document->url());
    }
    // Written after the props, because those may be a restored entry with an old "selected" in it.
    entry.set("type", tab->type());
    entry.set("selected", tab == selected);
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace vellora
