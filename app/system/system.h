// The installation facts the host reports in the window's start reply, and the extended
// attribute in which each PDF file keeps its last viewport state.
#pragma once

#include <optional>
#include <string>

#include "toolkit/base/future.h"
#include "toolkit/base/json.h"

namespace vellora {

class Channel;

class System {
public:
  static constexpr const char* kViewportAttribute = "vellora.mac.viewport";

  // Once per instance; a second call is a programming error.
  void setup(const ui::Json& reply, Channel& channel);

  bool isNonSandboxed() const;
  const std::string& productIdentifier() const;
  const std::string& appVersion() const;

  // None for a blank url or a reply without "value"; the empty text when the file has none.
  ui::Future<std::optional<std::string>> getXAttr(const std::string& url, const std::string& key);
  ui::Future<void> setXAttr(const std::string& url, const std::string& value);

private:
  void requireSetup() const;

  Channel* _channel = nullptr;
  bool _isNonSandboxed = false;
  std::string _productIdentifier;
  std::string _appVersion;
};

// The running instance's system facts, created on first use.
System& system();

}  // namespace vellora
