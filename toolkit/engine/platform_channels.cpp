/*
 * Converts between JSON values and the bytes of channel messages; the parser's FormatException
 * ends here, so handlers test one optional instead of catching.
 */
#include "toolkit/engine/platform_channels.h"

#include "toolkit/base/errors.h"

namespace ui::channels {

Bytes encode(const Json& value) { return toBytes(value.dump()); }

std::optional<Json> decodeObject(const std::optional<Bytes>& message) {
  if (!message) return std::nullopt;
  try {
    Json value = Json::parse(toText(*message));
    if (!value.isObject()) return std::nullopt;
    return value;
  } catch (const FormatException&) {
    return std::nullopt;
  }
}

}  // namespace ui::channels
