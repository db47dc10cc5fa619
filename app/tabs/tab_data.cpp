/*
 * Gives tabs their default closing behaviour and links them to the list that holds them. The list
 * asks shouldClose, then runs _willClose, which lets the tab do its own work and notifies
 * listeners once it agrees. Through didFinishDisposing a tab reports that the list may let go of
 * it.
 */
#include "app/tabs/tab_data.h"

#include "toolkit/base/event_loop.h"

namespace vellora {

TabData::TabData() = default;
TabData::~TabData() = default;

std::string toString(TabCloseDisposition disposition) {
  switch (disposition) {
    case TabCloseDisposition::cancel: return "cancel";
    case TabCloseDisposition::save: return "save";
    case TabCloseDisposition::discardChanges: return "discardChanges";
  }
  return "?";
}

ui::Future<TabCloseDisposition> TabData::shouldClose() {
  logDebug(toString() + " shouldClose");
  didFinishDisposing();
  return ui::Future<TabCloseDisposition>::value(TabCloseDisposition::save);
}

ui::Future<bool> TabData::willClose(TabCloseDisposition) { return ui::Future<bool>::value(true); }

ui::Future<void> TabData::loadImpl() { co_return; }

std::string TabData::toString() const {
  std::string text = "[" + type() + "][" + title() + "] P#" + (contentsPage ? std::to_string(*contentsPage) : "null");
  if (closed()) text += " closed";
  return text;
}

void TabData::didFinishDisposing() {
  std::weak_ptr<TabData> self = weak_from_this();
  // The timer holds the tab weakly and reads `_list` only when it fires, since the tab may be gone
  // or detached by then.
  ui::EventLoop::require().addTimer(ui::Duration{0}, [self] {
    auto tab = self.lock();
    if (tab && tab->_list) tab->_list->_tabDidFinishDisposing(*tab);
  });
}

bool TabData::replaceWith(std::shared_ptr<TabData> replacement) {
  // A missing list, a null replacement and a refusal all end in the warning.
  if (_list && replacement && _list->_replaceTab(*this, std::move(replacement))) return true;
  logWarn("[tab] 无法替换标签页: " + toString());
  return false;
}

void TabData::_didSelect() { notifyListeners(); }

void TabData::_didUnselect() { notifyListeners(); }

ui::Future<bool> TabData::_willClose(TabCloseDisposition disposition) {
  auto self = shared_from_this();  // the model may drop the tab while this runs
  const bool agreed = co_await willClose(disposition);
  if (!agreed) co_return false;
  notifyListeners();
  co_return true;
}

}  // namespace vellora
