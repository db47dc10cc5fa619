/*
 * Keeps the list of recent files in step with the host over the channel. Inserted document tabs
 * feed add(), which changes the list at once and sends the change without waiting for a reply. The
 * first all() starts load(), which appends the host's entries behind whatever was added meanwhile;
 * once _loaded is set, later calls answer at once with a pointer to the manager's own vector.
 */
#include "app/history/history_manager.h"

#include <algorithm>

#include "app/base/logger.h"
#include "app/message/channel.h"
#include "toolkit/base/errors.h"

namespace vellora {

std::optional<HistoryItem> HistoryItem::fromJSON(const ui::Json& map) {
  try {
    if (!map["visitedAt"].isInt()) throw ui::FormatException("history entry without an integer visitedAt");
    return HistoryItem{map["url"].asString()};
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
    return std::nullopt;
  }
}

// "/a/b/" gives "b". The loop stops at one character, so "/" survives it and gives an empty name.
std::string HistoryItem::name() const {
  std::string path = url;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

HistoryManager::HistoryManager(Channel& channel, WindowTabModel* tabModel) : _channel(channel) {
  if (!tabModel) return;
  _tabEvents = tabModel->events().listen([this](const TabModelEvent& event) {
    if (event.type != "insert") return;
    for (const auto& url : event.documentUrls) {
      if (!url.empty()) add(url);
    }
  });
}

void HistoryManager::add(const std::string& url) {
  // Taking out the old entry first turns a repeated add into a move to the front.
  std::erase_if(_items, [&](const HistoryItem& item) { return item.url == url; });
  _items.insert(_items.begin(), HistoryItem{url});
  ui::unawaited(_channel.send(ui::Json::object({{"_name", "/History.Add"}, {"url", url}})));
}

void HistoryManager::clear() {
  _items.clear();
  _loaded = true;  // later reads answer this list without asking the host again
  ui::unawaited(_channel.send(ui::Json::object({{"_name", "/History.Clear"}})));
}

ui::Future<std::vector<HistoryItem>*> HistoryManager::all() {
  if (_loaded) return ui::Future<std::vector<HistoryItem>*>::value(&_items);
  // Callers that come while the host is asked share that one load.
  if (!_loading) _loading = load(this, _alive);
  return waitAndAnswer(this, *_loading);
}

ui::Future<std::vector<HistoryItem>*> HistoryManager::waitAndAnswer(HistoryManager* self, ui::Future<void> load) {
  co_await load;
  co_return &self->_items;
}

ui::Future<void> HistoryManager::load(HistoryManager* self, std::shared_ptr<bool> alive) {
  ui::Json request = ui::Json::object({{"_name", "/History.Load"}});
  NativeMessage reply = co_await self->_channel.send(std::move(request));
  if (!*alive) co_return;
  const ui::Json& items = reply["items"];
  // _loaded is already true here when clear() ran while the host was asked; the reply is then
  // dropped, so cleared entries do not come back.
  if (items.isArray() && !self->_loaded) {
    for (const auto& entry : items.asArray()) {
      if (!entry.isObject()) continue;
      auto item = HistoryItem::fromJSON(entry);
      // Files opened meanwhile are already at the front; the list never shows a file twice.
      if (item && std::find(self->_items.begin(), self->_items.end(), *item) == self->_items.end()) {
        self->_items.push_back(*item);
      }
    }
  }
  self->_loaded = true;
  self->_loading.reset();
}

}  // namespace vellora
