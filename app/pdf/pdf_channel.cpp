/*
 * Names the channel of one engine connection, builds small JSON payloads for it, and reads replies
 * so strictly that an empty one counts as failure.
 */
#include "app/pdf/pdf_channel.h"

#include "app/base/string_ex.h"

namespace vellora {

PDFChannel::PDFChannel(std::int64_t connectionId, const std::string& tag, ui::BinaryMessenger& messenger)
    : Channel(tag + "/" + std::to_string(connectionId), "//conn#" + std::to_string(connectionId), messenger),
      _connectionId(connectionId) {}

ui::Json brightnessParams(bool isDark) {
  return ui::Json::object({{"isDark", isDark},
                           {"backgroundColor", hexValue(isDark ? 0xFF424242u : 0xFFE0E0E0u)},
                           {"pageBorderColor", hexValue(isDark ? 0xFF000000u : 0xFFBDBDBDu)},
                           {"grayScaleShift", "14"}});
}

bool replySucceeded(const NativeMessage& reply) {
  if (reply.isEmpty()) return false;
  const ui::Json& success = reply["_success"];
  // A missing or null "_success" counts as success once the reply holds something else, while a
  // string "true" or the number 1 fails the boolean test below.
  if (success.isNull()) return true;
  return success.isBool() && success.asBool();
}

std::string replyFailureText(const NativeMessage& reply) {
  const ui::Json& error = reply["_error"];
  if (error.isString()) return error.asString();
  return reply.isEmpty() ? std::string("no reply") : reply.toString();
}

ui::Json engineRequest(const std::string& name) { return ui::Json::object({{"_name", name}}); }

}  // namespace vellora
