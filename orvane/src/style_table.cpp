/*
 * Numbers text styles by their place in a vector that only grows, so an index keeps its style.
 */
#include "style_table.h"

#include <algorithm>

namespace orvane {

namespace {
constexpr size_t kMaxStyles = 65536;
}  // namespace

std::optional<int> StyleTable::ensure(const TextStyle& style) {
  auto it = std::find(_styles.begin(), _styles.end(), style);
  if (it != _styles.end()) return static_cast<int>(it - _styles.begin());
  if (_styles.size() >= kMaxStyles) return std::nullopt;
  _styles.push_back(style);
  return static_cast<int>(_styles.size() - 1);
}

const TextStyle* StyleTable::at(int64_t index) const {
  if (index < 0 || static_cast<uint64_t>(index) >= _styles.size()) return nullptr;
  // Valid only until ensure next adds a style, which may move the storage.
  return &_styles[static_cast<size_t>(index)];
}

}  // namespace orvane
