// Usage events sent to the maker's telemetry service: the launch of a window's instance, a
// document opened, foreground time. Fire-and-forget; nothing is sent unless an endpoint is
// configured (the build setting, or VELLORA_TELEMETRY_URL).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/storage/storage.h"
#include "toolkit/base/future.h"

namespace vellora {

// The product line code of a package, as telemetry and feedback reports give it; none for an
// unknown package.
std::optional<std::string> productLine(const std::string& bundleIdentifier);

enum class TelemetryEvent { appLaunched, featureUsed, usageTime };
const char* telemetryWireName(TelemetryEvent event);

class Telemetry : public Logging {
public:
  Telemetry();
  ~Telemetry() override;

  // Returns at once; the event goes out in the background, or is lost.
  void send(TelemetryEvent event, std::optional<std::string> source = std::nullopt,
            std::optional<std::string> value = std::nullopt);

  ui::Future<bool> resolve();
  ui::Future<std::string> installId();
  const std::string& endpoint() const { return _endpoint; }
  const std::optional<std::string>& app() const { return _app; }

  static std::string osVersion();
  static std::string systemLocale();
  static std::string newInstallId();

private:
  static ui::Future<void> sendNow(Telemetry* self, std::shared_ptr<bool> alive, TelemetryEvent event,
                                  std::optional<std::string> source, std::optional<std::string> value);
  Storage& storage();

  bool _resolved = false;
  std::optional<std::string> _app;
  std::optional<PackageInfo> _packageInfo;
  std::unique_ptr<Storage> _storage;
  std::string _endpoint;
  bool _overridden = false;
  bool _debug = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The running instance's telemetry sender, created on first use.
Telemetry& telemetry();

}  // namespace vellora
