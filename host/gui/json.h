// The host's JSON vocabulary: nlohmann's values with sorted objects, written compactly as UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace gui {

using json = nlohmann::json;

// Parses `text`; throws a JSON parse error on malformed text and fileio::JsonTooDeep on text nested
// deeper than fileio::kMaxJsonDepth.
json ParseLimitedJSON(const std::string& text);

// Parses `text`; a null result, or text that is not JSON (logged as "[EXCEPTION] ..."), gives a
// copy of `fallback`. Text nested too deeply is malformed.
json ParseJSON(const std::string& text, const json& fallback);

// Compact UTF-8 text; invalid UTF-8 inside strings becomes U+FFFD.
std::string DumpJSON(const json& value);
// Compact UTF-8 text; throws a JSON type error on invalid UTF-8.
std::string DumpJSONStrict(const json& value);

// An integral number within [lo, hi] (a float with no fraction too); anything else throws
// std::invalid_argument naming `key`, so no out-of-range conversion ever happens.
std::int64_t CheckedInteger(const json& value, const char* key, std::int64_t lo, std::int64_t hi);
// A finite number within the range of float; anything else throws std::invalid_argument.
float CheckedFloat(const json& value, const char* key);

bool IsValidUTF8(const std::string& text);

// Writes "[EXCEPTION] " and the library's message to the standard error stream.
void ReportJSONError(const std::exception& error);

constexpr bool IsDebugMode() { return false; }

}  // namespace gui
