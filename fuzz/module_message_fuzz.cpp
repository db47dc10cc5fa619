// What the module does with every message a peer sends on its channels: decode (framed or plain),
// mask secrets for the log and trace, and encode the echo or the failure reply.
#include <cstddef>
#include <cstdint>

#include "app/base/logger.h"
#include "app/message/native_message.h"

namespace vellora {

// Without the rest of the module there is no logger or crash reporter: reports are dropped.
void Logger::warn(std::string_view, std::optional<std::string_view>) {}
void Logger::captureException(const std::exception&, const StackTrace&) {}

}  // namespace vellora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vellora::Bytes bytes(data, data + size);
  std::optional<vellora::NativeMessage> message = vellora::NativeMessageCodec::tryDecodeMessage(bytes);
  if (!message) return 0;
  (void)vellora::maskedText(message->map());
  (void)message->toString();
  try {
    (void)vellora::NativeMessageCodec::encodeMessage(*message);
  } catch (const std::exception&) {
    // A non-finite number cannot be written back; the channel reports it like any handler error.
  }
  return 0;
}
