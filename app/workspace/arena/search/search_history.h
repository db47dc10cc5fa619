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
  SearchHistoryManager();

  ui::Future<bool> ensureLoaded() { return _storage->ensureLoaded(); }
  // The stored texts; entries that are not texts are skipped.
  std::vector<std::string> items() const;
  // Puts `query` first (removing an older copy) once the stored list has loaded, so that a first
  // search keeps the older queries; an empty one is ignored.
  ui::Future<void> add(std::string query);
  void clear();
  Storage& storage() { return *_storage; }

private:
  void store(const std::vector<std::string>& items);

  std::unique_ptr<Storage> _storage;
};

SearchHistoryManager& searchHistoryManager();

}  // namespace vellora
