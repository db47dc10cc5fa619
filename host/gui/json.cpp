/*
 * Parses and writes JSON text and checks numbers taken from it. Parsing goes through
 * ParseLimitedJSON, so the depth limit also holds for ParseJSON, which logs failures instead of
 * throwing. The Checked functions throw std::invalid_argument, leaving the caller to handle it.
 */
#include "host/gui/json.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "fileio/json_limits.h"

namespace gui {

json ParseLimitedJSON(const std::string& text) { return fileio::parseJsonLimited<json>(true, text); }

json ParseJSON(const std::string& text, const json& fallback) {
  json value;
  try {
    value = ParseLimitedJSON(text);
  } catch (const std::exception& e) {
    // Malformed text never takes the process down: the caller gets its fallback.
    ReportJSONError(e);
  }
  // A failed parse leaves the value null, so it shares this path with the literal text null.
  return value.is_null() ? fallback : value;
}

std::string DumpJSON(const json& value) {
  // Indent -1 keeps the text on one line, and false writes non-ASCII characters as they are
  // instead of escaping them.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string DumpJSONStrict(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::strict); }

std::int64_t CheckedInteger(const json& value, const char* key, std::int64_t lo, std::int64_t hi) {
  std::optional<std::int64_t> number;
  // Tested first because is_number_integer is also true for unsigned values; one above the signed
  // maximum leaves the number empty and is rejected below.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) number = static_cast<std::int64_t>(u);
  } else if (value.is_number_integer()) {
    number = value.get<std::int64_t>();
  } else if (value.is_number_float()) {
    // 3.0 is accepted as 3, while 3.5 leaves the number empty.
    const double d = value.get<double>();
    // 2^63 itself is out of range, so the bounds are checked before the conversion.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -0x1p63 && d < 0x1p63) number = static_cast<std::int64_t>(d);
  }
  if (!number || *number < lo || *number > hi) {
    throw std::invalid_argument(std::string("\"") + key + "\" must be an integer from " + std::to_string(lo) + " to " +
                                std::to_string(hi));
  }
  return *number;
}

float CheckedFloat(const json& value, const char* key) {
  // NaN stands in for a non-number, so the finite check below rejects both. 1e39 is finite as a
  // double but exceeds float's range.
  const double d = value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
    throw std::invalid_argument(std::string("\"") + key + "\" must be a finite number");
  }
  return static_cast<float>(d);
}

// The strict dump does the validation: it throws a type error on the first invalid sequence.
bool IsValidUTF8(const std::string& text) {
  try {
    (void)json(text).dump(-1, ' ', false, json::error_handler_t::strict);
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

void ReportJSONError(const std::exception& error) {
  std::fprintf(stderr, "[EXCEPTION] %s\n", error.what());
  std::fflush(stderr);
}

}  // namespace gui
