// The text styles of a document's editable text: face, size and fill colour, numbered in the
// order they were first asked for. The content text fills it; the module loads and ensures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct TextStyle {
  std::string faceName;
  double fontSize = 0;
  uint32_t fillColor = 0;  // ARGB
  bool operator==(const TextStyle&) const = default;
};

class StyleTable {
 public:
  // The index of an equal style, added when there is none; none when the table is full.
  std::optional<int> ensure(const TextStyle& style);
  const TextStyle* at(int64_t index) const;

 private:
  std::vector<TextStyle> _styles;
};

}  // namespace orvane
