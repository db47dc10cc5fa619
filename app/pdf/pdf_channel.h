// The channel of one engine connection ("//conn#<id>"), the parameters a connection is opened
// with, and the reading of engine replies whose result matters.
#pragma once

#include <cstdint>
#include <string>

#include "app/message/channel.h"

namespace vellora {

class PDFChannel : public Channel {
public:
  // Logs as "<tag>/<id>".
  PDFChannel(std::int64_t connectionId, const std::string& tag, ui::BinaryMessenger& messenger);

  std::int64_t connectionId() const { return _connectionId; }

private:
  std::int64_t _connectionId;
};

// A request without payload: {"_name": name}.
ui::Json engineRequest(const std::string& name);

// The display fields of a document connection, also the payload of "/SetBrightness".
ui::Json brightnessParams(bool isDark);

// True only for a real answer that reports success. The empty message of a closed channel, and a
// "_success" that is not a boolean, are failures: a save or a password change must never be taken
// as done when no engine confirmed it.
bool replySucceeded(const NativeMessage& reply);
// What a failed answer says: its "_error" text, else the whole answer ("no reply" for none).
std::string replyFailureText(const NativeMessage& reply);

}  // namespace vellora
