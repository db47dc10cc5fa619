// The engine's reading of a peer's message: the bounded parse, then the envelope it dispatches on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orvane::Json message = orvane::parsePeerJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (message.is_discarded() || !message.is_object()) return 0;
  (void)message.dump(-1, ' ', false, orvane::Json::error_handler_t::replace);
  (void)orvane::Json(message);
  return 0;
}
