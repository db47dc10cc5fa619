// JSON forms of points and rectangles in messages ([x, y] and [left, top, right, bottom]) and
// typed reads from JSON maps. Readers never fail; writers refuse NaN.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/geometry.h"
#include "app/base/logger.h"
#include "toolkit/base/json.h"

namespace vellora {

class RectHasNaNError : public MyException {
public:
  explicit RectHasNaNError(const Rect& rect) : MyException("rect: " + rectToString(rect)) {}
};

class PointHasNaNError : public MyException {
public:
  PointHasNaNError(double x, double y);
};

// A JSON array of the texts, in order.
ui::Json textList(const std::vector<std::string>& items);

// A number as a double; anything else gives none.
std::optional<double> jsonDouble(const ui::Json& value);

namespace JSONRect {
ui::Json toJSON(const Rect& rect);
Rect fromJSON(const ui::Json& value);
Rect inflateV(const Rect& rect, double v);
}  // namespace JSONRect

namespace JSONOffset {
ui::Json toJSON(const Offset& point);
Offset fromJSON(const ui::Json& value);
}  // namespace JSONOffset

namespace DictionaryEx {
// The value under `key` when it is a T (a double also from an integer, a point from [x, y]).
template <class T>
T get(const ui::Json& map, std::string_view key, T fallback);

template <>
bool get<bool>(const ui::Json& map, std::string_view key, bool fallback);
template <>
std::int64_t get<std::int64_t>(const ui::Json& map, std::string_view key, std::int64_t fallback);
template <>
double get<double>(const ui::Json& map, std::string_view key, double fallback);
template <>
std::string get<std::string>(const ui::Json& map, std::string_view key, std::string fallback);
template <>
Offset get<Offset>(const ui::Json& map, std::string_view key, Offset fallback);
template <>
ui::Json::Array get<ui::Json::Array>(const ui::Json& map, std::string_view key, ui::Json::Array fallback);
template <>
ui::Json::Object get<ui::Json::Object>(const ui::Json& map, std::string_view key, ui::Json::Object fallback);
}  // namespace DictionaryEx

}  // namespace vellora
