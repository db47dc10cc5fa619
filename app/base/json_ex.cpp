/*
 * Converts points and rectangles to and from JSON number arrays, and reads typed values out of
 * JSON maps with a fallback. The two directions treat NaN differently: writing one throws, while
 * reading one reports an error through Logger and gives a default-constructed value. Input of the
 * wrong shape gives that default, or the caller's fallback, without a report.
 */
#include "app/base/json_ex.h"

#include <cmath>

#include "app/base/string_ex.h"

namespace vellora {

PointHasNaNError::PointHasNaNError(double x, double y)
    : MyException("x: " + formatDouble(x) + ", y: " + formatDouble(y)) {}

ui::Json textList(const std::vector<std::string>& items) { return ui::Json::Array(items.begin(), items.end()); }

std::optional<double> jsonDouble(const ui::Json& value) {
  if (!value.isNumber()) return std::nullopt;
  return value.asDouble();
}

ui::Json JSONRect::toJSON(const Rect& r) {
  // JSON has no notation for NaN, so the check comes before the array is built.
  if (std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom)) {
    throw RectHasNaNError(r);
  }
  return ui::Json::array({r.left, r.top, r.right, r.bottom});
}

Rect JSONRect::fromJSON(const ui::Json& value) {
  // Elements past the fourth are ignored: [1, 2, 3, 4, 5] reads as 1, 2, 3, 4, while [1, 2, 3]
  // gives the default rectangle.
  if (!value.isArray() || value.size() < 4) return {};
  double v[4];
  for (int i = 0; i < 4; ++i) {
    auto d = jsonDouble(value[i]);
    if (!d) return {};
    v[i] = *d;
  }
  const Rect rect{v[0], v[1], v[2], v[3]};
  if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]) || std::isnan(v[3])) {
    // The error is built only to be reported, not thrown, so the caller carries on with the
    // default rectangle.
    Logger::captureException(RectHasNaNError(rect), StackTrace::current());
    return {};
  }
  return rect;
}

// With v = 5 a top of 10 and a bottom of 20 become 5 and 25; a negative v shrinks the height.
Rect JSONRect::inflateV(const Rect& r, double v) { return {r.left, r.top - v, r.right, r.bottom + v}; }

ui::Json JSONOffset::toJSON(const Offset& p) {
  if (std::isnan(p.dx) || std::isnan(p.dy)) throw PointHasNaNError(p.dx, p.dy);
  return ui::Json::array({p.dx, p.dy});
}

Offset JSONOffset::fromJSON(const ui::Json& value) {
  if (!value.isArray() || value.size() < 2) return {};
  auto x = jsonDouble(value[0]);
  auto y = jsonDouble(value[1]);
  if (!x || !y) return {};
  if (std::isnan(*x) || std::isnan(*y)) {
    Logger::captureException(PointHasNaNError(*x, *y), StackTrace::current());
    return {};
  }
  return {*x, *y};
}

namespace DictionaryEx {

template <>
bool get<bool>(const ui::Json& map, std::string_view key, bool fallback) {
  return map[key].boolOr(fallback);
}

template <>
std::int64_t get<std::int64_t>(const ui::Json& map, std::string_view key, std::int64_t fallback) {
  return map[key].intOr(fallback);
}

template <>
double get<double>(const ui::Json& map, std::string_view key, double fallback) {
  return map[key].doubleOr(fallback);
}

template <>
std::string get<std::string>(const ui::Json& map, std::string_view key, std::string fallback) {
  return map[key].stringOr(std::move(fallback));
}

template <>
Offset get<Offset>(const ui::Json& map, std::string_view key, Offset fallback) {
  const ui::Json& v = map[key];
  // Stricter than JSONOffset::fromJSON on length: [1, 2, 3] gives the fallback here but reads as
  // (1, 2) there.
  if (!v.isArray() || v.size() != 2 || !v[0].isNumber() || !v[1].isNumber()) return fallback;
  return {v[0].asDouble(), v[1].asDouble()};
}

template <>
ui::Json::Array get<ui::Json::Array>(const ui::Json& map, std::string_view key, ui::Json::Array fallback) {
  const ui::Json& v = map[key];
  // An empty array is still an array, so it is returned in place of the fallback.
  return v.isArray() ? v.asArray() : fallback;
}

template <>
ui::Json::Object get<ui::Json::Object>(const ui::Json& map, std::string_view key, ui::Json::Object fallback) {
  const ui::Json& v = map[key];
  return v.isObject() ? v.asObject() : fallback;
}

}  // namespace DictionaryEx
}  // namespace vellora
