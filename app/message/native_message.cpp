/*
 * Converts channel messages between bytes and JSON and hides passwords in whatever is logged.
 * Incoming bytes pass through `tryDecodeMessage`, which strips an optional frame, checks the UTF-8
 * and accepts only a JSON object; the helpers throw, and the decoder reports the error and returns
 * none. Log texts are built from a masked copy, so the message itself keeps its real values.
 */
#include "app/message/native_message.h"

#include <glib.h>

#include "app/base/logger.h"
#include "toolkit/base/errors.h"

namespace vellora {
namespace {

// A frame starts with these two bytes, has its payload length in bytes 4 to 7 and its payload from
// byte 8. Neither byte can occur in valid UTF-8, so plain JSON is not mistaken for a frame.
constexpr std::uint8_t kFrameMagic0 = 0xFA;
constexpr std::uint8_t kFrameMagic1 = 0xFB;
constexpr std::size_t kFrameHeader = 8;
constexpr const char* kMask = "***";

bool isSecretKey(std::string_view key) { return key == "password" || key == "newPassword"; }

ui::Json maskValue(const ui::Json& value) {
  if (value.isObject()) {
    ui::Json out = ui::Json::object();
    // A secret key's value is replaced whole, whatever its type; other values are searched at
    // every depth.
    for (const auto& [key, v] : value.asObject()) out.set(key, isSecretKey(key) ? ui::Json(kMask) : maskValue(v));
    return out;
  }
  if (value.isArray()) {
    ui::Json out = ui::Json::array();
    for (const auto& v : value.asArray()) out.push_back(maskValue(v));
    return out;
  }
  return value;
}

std::string utf8Text(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  if (!g_utf8_validate_len(text, static_cast<gssize>(size), nullptr)) {
    throw ui::FormatException("message is not valid UTF-8");
  }
  return std::string(text, size);
}

ui::Json objectFromText(std::string_view text) {
  ui::Json value = ui::Json::parse(text);
  if (!value.isObject()) throw ui::FormatException("JSON text is not an object");
  return value;
}

}  // namespace

NativeMessage::NativeMessage(ui::Json map) : _map(map.isObject() ? std::move(map) : ui::Json::object()) {}

bool NativeMessage::success() const {
  const ui::Json& v = _map["_success"];
  return v.isNull() ? true : v.asBool();
}

std::string NativeMessage::content() const { return _map.dump(); }

std::string NativeMessage::toString() const { return maskSecrets(_map).toDisplayString(); }

ui::Json maskSecrets(const ui::Json& message) {
  ui::Json out = maskValue(message);
  const ui::Json& read = out;
  // Here "params" is JSON inside a string, where `maskValue` sees no keys. It is parsed, masked
  // and written back as text; if it cannot be parsed, the whole string becomes "***", since it
  // might still hold a password.
  if (read.isObject() && read["_name"] == ui::Json("/Connection.Create") && read["params"].isString()) {
    auto params = JSONObject::decode(read["params"].asString());
    out.set("params", params ? maskValue(*params).toDisplayString() : ui::Json(kMask));
  }
  return out;
}

std::string maskedText(const ui::Json& message) {
  try {
    // `dump` can throw on a value it cannot write; the display form stands in so that logging does
    // not break the exchange.
    return maskSecrets(message).dump();
  } catch (const std::exception&) {
    return maskSecrets(message).toDisplayString();
  }
}

Bytes NativeMessageCodec::encodeMessage(const NativeMessage& message) {
  const std::string text = JSONObject::encode(message.map());
  return Bytes(text.begin(), text.end());
}

NativeMessage NativeMessageCodec::decodeMessage(const std::optional<Bytes>& bytes) {
  if (!bytes) return NativeMessage();
  // Malformed UTF-8 must not fail the exchange that carried it: reported, read as empty.
  return tryDecodeMessage(*bytes).value_or(NativeMessage());
}

std::optional<NativeMessage> NativeMessageCodec::tryDecodeMessage(const Bytes& b) {
  try {
    if (b.size() > kFrameHeader && b[0] == kFrameMagic0 && b[1] == kFrameMagic1) {
      // The length is big-endian: 00 00 01 2C is 300. The size check above makes these bytes
      // readable and keeps the subtraction below from wrapping.
      const std::size_t length = (std::size_t{b[4]} << 24) | (std::size_t{b[5]} << 16) | (std::size_t{b[6]} << 8) | b[7];
      if (length > b.size() - kFrameHeader) {
        throw ui::FormatException("framed message length " + std::to_string(length) + " runs past the buffer of " +
                                  std::to_string(b.size()) + " bytes");
      }
      return NativeMessage(objectFromText(utf8Text(b.data() + kFrameHeader, length)));
    }
    return NativeMessage(objectFromText(utf8Text(b.data(), b.size())));
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
    return std::nullopt;
  }
}

std::string JSONObject::encode(const ui::Json& value) {
  try {
    return value.dump();
  } catch (const std::exception&) {
    // Masked as well, since the value that failed may carry a password.
    Logger::warn("value: " + maskSecrets(value).toDisplayString());
    throw;
  }
}

// Accepts any JSON value, so "[1]" gives an array, where `JSONDictionary::decode` reports it and
// gives an empty object.
std::optional<ui::Json> JSONObject::decode(std::string_view text) {
  bool blank = true;
  for (char c : text) blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
  if (blank) return std::nullopt;
  try {
    return ui::Json::parse(text);
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
    return std::nullopt;
  }
}

ui::Json JSONDictionary::decode(std::string_view text) {
  try {
    return objectFromText(text);
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
    return ui::Json::object();
  }
}

}  // namespace vellora
