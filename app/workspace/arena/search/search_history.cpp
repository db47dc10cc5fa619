/*
 * Keeps a list of query strings as one array in a storage object and writes the whole array back
 * on each change. Reading tolerates other data: a value that is not an array gives an empty list.
 */
#include "app/workspace/arena/search/search_history.h"

#include <algorithm>

#include "app/base/app_context.h"

namespace vellora {
namespace {

constexpr const char* kDataKey = "data";

}  // namespace

SearchHistoryManager::SearchHistoryManager() : _storage(std::make_unique<Storage>("searchHistory")) {}

std::vector<std::string> SearchHistoryManager::items() const {
  std::vector<std::string> out;
  const ui::Json list = (*_storage)[kDataKey];
  if (!list.isArray()) return out;
  for (const ui::Json& item : list.asArray()) {
    if (item.isString()) out.push_back(item.asString());
  }
  return out;
}

ui::Future<void> SearchHistoryManager::add(std::string query) {
  if (query.empty()) co_return;
  co_await ensureLoaded();
  std::vector<std::string> list = items();
  // Adding "b" to [a, b, c] first leaves [a, c], then gives [b, a, c]. Only exact matches go, so
  // texts that differ in case both stay.
  std::erase(list, query);
  list.insert(list.begin(), std::move(query));
  store(list);
}

void SearchHistoryManager::clear() { store({}); }

void SearchHistoryManager::store(const std::vector<std::string>& items) {
  ui::Json list = ui::Json::array();
  for (const auto& item : items) list.push_back(item);
  _storage->set(kDataKey, std::move(list));
}

SearchHistoryManager& searchHistoryManager() { return appContext().extension<SearchHistoryManager>(); }

}  // namespace vellora
