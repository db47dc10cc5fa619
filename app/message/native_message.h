// One message of a channel: a JSON object whose underscore keys belong to the protocol ("_name",
// "_id", "_to", "_success"), its byte form (plain UTF-8 JSON, or the engine's framed form), and
// the JSON text helpers every Part uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/base/json.h"

namespace vellora {

class NativeMessage {
public:
  NativeMessage() : _map(ui::Json::object()) {}
  // `map` must be an object; anything else gives the empty message.
  explicit NativeMessage(ui::Json map);

  // The neutral result of every failed or dropped exchange.
  static NativeMessage empty() { return NativeMessage(); }

  // The value of a key; null when absent.
  const ui::Json& operator[](std::string_view key) const { return _map[key]; }
  // "_name"; throws JsonTypeError when it is not a text.
  const std::string& name() const { return _map["_name"].asString(); }
  // "_success", true when absent; throws JsonTypeError when it is not a boolean.
  bool success() const;
  // The JSON text of the map.
  std::string content() const;
  // The readable form for logs, secrets masked.
  std::string toString() const;
  bool isEmpty() const { return _map.empty(); }

  const ui::Json& map() const { return _map; }

private:
  ui::Json _map;
};

// Values that must never reach a log line or a file: "password" and "newPassword" anywhere,
// also inside the JSON text of "/Connection.Create"'s "params".
ui::Json maskSecrets(const ui::Json& message);
std::string maskedText(const ui::Json& message);  // compact JSON text of the masked message

using Bytes = std::vector<std::uint8_t>;

class NativeMessageCodec {
public:
  static Bytes encodeMessage(const NativeMessage& message);
  // Never throws: whatever cannot be read is reported and gives the empty message.
  static NativeMessage decodeMessage(const std::optional<Bytes>& bytes);
  // As decodeMessage, but none (after the report) when the bytes cannot be read.
  static std::optional<NativeMessage> tryDecodeMessage(const Bytes& bytes);
};

namespace JSONObject {
// Logs "value: " and the value, then rethrows, when the value cannot be written.
std::string encode(const ui::Json& value);
// None for empty or blank text (no report) and for text that does not parse (reported).
std::optional<ui::Json> decode(std::string_view text);
}  // namespace JSONObject

namespace JSONDictionary {
// An object; text that is not a JSON object is reported and gives an empty one.
ui::Json decode(std::string_view text);
}  // namespace JSONDictionary

}  // namespace vellora
