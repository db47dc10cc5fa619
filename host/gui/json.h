// The host's JSON vocabulary: nlohmann's values with sorted objects, written compactly as UTF-8.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace gui {

using json = nlohmann::json;

// Parses `text`; a null result, or text that is not JSON (logged as "[EXCEPTION] ..."), gives a
// copy of `fallback`.
json ParseJSON(const std::string& text, const json& fallback);

// Compact UTF-8 text; invalid UTF-8 inside strings becomes U+FFFD.
std::string DumpJSON(const json& value);
// Compact UTF-8 text; throws a JSON type error on invalid UTF-8.
std::string DumpJSONStrict(const json& value);

bool IsValidUTF8(const std::string& text);

// Writes "[EXCEPTION] " and the library's message to the standard error stream.
void ReportJSONError(const std::exception& error);

constexpr bool IsDebugMode() { return false; }

}  // namespace gui
