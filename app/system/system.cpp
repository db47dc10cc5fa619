/*
 * Keeps the facts about the app that arrive in one reply and passes file attribute requests to the
 * host. setup must run exactly once and before anything else; the channel pointer doubles as the
 * sign that it has. The channel is not owned, so it must outlive the requests made here.
 */
#include "app/system/system.h"

#include "app/base/app_context.h"
#include "app/message/channel.h"
#include "toolkit/base/errors.h"

namespace vellora {

System& system() { return appContext().system(); }

void System::setup(const ui::Json& reply, Channel& channel) {
  if (_channel) throw ui::StateError("system facts are set up twice");
  _channel = &channel;
  // A missing or null field counts as sandboxed, which leaves review prompts supported.
  const ui::Json& sandbox = reply["isNonSandboxed"];
  _isNonSandboxed = sandbox.isNull() ? false : sandbox.asBool();
  _productIdentifier = reply["productIdentifier"].stringOr("");
  _appVersion = reply["appVersion"].stringOr("");
}

void System::requireSetup() const {
  if (!_channel) throw ui::StateError("system facts read before setup");
}

bool System::isNonSandboxed() const {
  requireSetup();
  return _isNonSandboxed;
}

const std::string& System::productIdentifier() const {
  requireSetup();
  return _productIdentifier;
}

const std::string& System::appVersion() const {
  requireSetup();
  return _appVersion;
}

ui::Future<std::optional<std::string>> System::getXAttr(const std::string& url, const std::string& key) {
  requireSetup();
  // A blank url is answered without asking the host.
  if (url.find_first_not_of(" \t\r\n") == std::string::npos) co_return std::nullopt;
  ui::Json request = ui::Json::object({{"_name", "/File.GetXAttr"}, {"url", url}, {"key", key}});
  NativeMessage reply = co_await _channel->send(std::move(request));
  const ui::Json& value = reply["value"];
  // A missing attribute and one that is not text look the same to the caller.
  if (!value.isString()) co_return std::nullopt;
  co_return value.asString();
}

// Writes only the viewport attribute, whereas getXAttr takes any key. It completes once the host
// has answered, and the answer's content is ignored.
ui::Future<void> System::setXAttr(const std::string& url, const std::string& value) {
  requireSetup();
  ui::Json request =
      ui::Json::object({{"_name", "/File.SetXAttr"}, {"url", url}, {"key", kViewportAttribute}, {"value", value}});
  co_await _channel->send(std::move(request));
}

}  // namespace vellora
