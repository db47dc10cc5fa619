#include "host/gui/json.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace gui {

json ParseJSON(const std::string& text, const json& fallback) {
  json value;
  try {
    value = json::parse(text);
  } catch (const json::exception& e) {
    // Malformed text never takes the process down: the caller gets its fallback.
    ReportJSONError(e);
  }
  return value.is_null() ? fallback : value;
}

std::string DumpJSON(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string DumpJSONStrict(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::strict); }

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
