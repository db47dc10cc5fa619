// What the core needs of a named message channel between the host and one module instance. The
// platform layer backs it with the toolkit engine's binary messenger.
#pragma once

#include <functional>
#include <string>

namespace gui {

// Answers one incoming message: called exactly once, at once or later (panels answer when the
// user is done).
using ReplyCallback = std::function<void(std::string reply)>;
using MessageHandler = std::function<void(std::string message, ReplyCallback reply)>;

class Channel {
public:
  virtual ~Channel() = default;
  virtual const std::string& name() const = 0;
  // One message to the module; no answer is awaited.
  virtual void Send(std::string message) = 0;
  // Installs the handler of the module's messages; an empty one removes it.
  virtual void SetMessageHandler(MessageHandler handler) = 0;
};

}  // namespace gui
