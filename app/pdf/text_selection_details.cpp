/*
 * Turns the engine's JSON description of a text selection into a text and rectangles sorted by
 * page, and answers simple questions about them. Decoding is lenient: unreadable parts are left
 * out and the rest is kept.
 */
#include "app/pdf/text_selection_details.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "app/base/json_ex.h"

namespace vellora {
namespace {

// The whole key must be a number that fits an int: "12" gives 12, while "12a", "+3" and an empty
// key give none.
std::optional<int> pageIndexOf(const std::string& key) {
  int value = 0;
  const char* end = key.data() + key.size();
  auto [ptr, ec] = std::from_chars(key.data(), end, value);
  if (ec != std::errc() || ptr != end || key.empty()) return std::nullopt;
  return value;
}

// [left, top, right, bottom] of four finite numbers.
std::optional<Rect> rectOf(const ui::Json& value) {
  if (!value.isArray() || value.size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto number = jsonDouble(value[i]);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    v[i] = *number;
  }
  return Rect::fromLTRB(v[0], v[1], v[2], v[3]);
}

}  // namespace

const TextSelectionDetails TextSelectionDetails::empty{};

TextSelectionDetails TextSelectionDetails::decode(const ui::Json& details) {
  if (!details["text"].isString()) return empty;
  TextSelectionDetails decoded{details["text"].asString(), {}};
  const ui::Json& rects = details["rects"];
  if (!rects.isObject()) return decoded;
  for (const auto& [key, list] : rects.asObject()) {
    const auto page = pageIndexOf(key);
    if (!page || !list.isArray()) continue;
    // The page is entered before its items are read, so its list may stay empty; enclosedRect()
    // checks for that. Keys such as "3" and "03" add to the same list.
    auto& onPage = decoded.rects[*page];
    for (const ui::Json& item : list.asArray()) {
      if (auto rect = rectOf(item)) onPage.push_back(*rect);
    }
  }
  return decoded;
}

// The map is ordered by key: with pages 4 and 2 this gives 2.
int TextSelectionDetails::firstPage() const { return rects.empty() ? -1 : rects.begin()->first; }

Rect TextSelectionDetails::enclosedRect() const {
  if (rects.empty() || rects.begin()->second.empty()) return Rect{};
  const auto& list = rects.begin()->second;
  // Starts from a real rectangle, because a zero one would pull the origin in. (10, 10, 20, 20)
  // and (30, 5, 40, 15) give (10, 5, 40, 20).
  Rect enclosed = list.front();
  for (const Rect& r : list) enclosed = enclosed.expandToInclude(r);
  return enclosed;
}

std::string TextSelectionDetails::toString() const {
  std::string out = text + "\n----";
  for (const auto& [page, list] : rects) {
    out += "\n#" + std::to_string(page);
    for (const Rect& r : list) out += "\n  " + rectToString(r);
  }
  return out;
}

}  // namespace vellora
