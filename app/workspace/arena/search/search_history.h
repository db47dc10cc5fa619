// The queries the user searched for, newest first and without repeats, kept in the settings
// dictionary "searchHistory" under "data"; one per module instance.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/storage/storage.h"
#include "toolkit/base/instance.h"

namespace vellora {

class SearchHistoryManager final : public ui::InstanceData {
public:
  // Older queries beyond this many are dropped, so the settings file stays small.
  static constexpr std::size_t kMaxItems = 100;

  SearchHistoryManager();

  ui::Future<bool> ensureLoaded() { return _storage->ensureLoaded(); }
  // The stored texts; entries that are not texts are skipped.
  std::vector<std::string> items() const;
  // Puts `query` first (removing an older copy); an empty one is ignored.
  void add(const std::string& query);
  void clear();
  Storage& storage() { return *_storage; }

private:
  void store(const std::vector<std::string>& items);

  std::unique_ptr<Storage> _storage;
};

SearchHistoryManager& searchHistoryManager();

}  // namespace vellora
