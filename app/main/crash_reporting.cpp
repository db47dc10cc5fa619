/*
 * Collects the build's package facts, picks an endpoint by bundle identifier and installs a
 * reporter for it in the application state. The version, build number, identifier and endpoints
 * are macros, so a build can set its own values and still compiles without them. The PackageInfo
 * has to be read first, since the endpoint and the release tag are both derived from it.
 */
#include "app/main/crash_reporting.h"

#include <cstdlib>
#include <string_view>

#include "app/base/crash_reporter.h"
#include "app/main/attachment_integration.h"

#ifndef VELLORA_VERSION
#define VELLORA_VERSION "0.0.0"
#endif
#ifndef VELLORA_BUILD_NUMBER
#define VELLORA_BUILD_NUMBER "0"
#endif
#ifndef VELLORA_BUNDLE_ID
#define VELLORA_BUNDLE_ID "app.vellora.Vellora"
#endif
#ifndef VELLORA_CRASH_REPORT_URL
#define VELLORA_CRASH_REPORT_URL ""
#endif
#ifndef VELLORA_CRASH_REPORT_URL_SECOND
#define VELLORA_CRASH_REPORT_URL_SECOND ""
#endif
#ifndef VELLORA_CRASH_REPORT_SELF_TEST
#define VELLORA_CRASH_REPORT_SELF_TEST "crash reporting self-test"
#endif

namespace vellora {

PackageInfo readPackageInfo() {
  return {.appName = "Vellora",
          .version = VELLORA_VERSION,
          .buildNumber = VELLORA_BUILD_NUMBER,
          .bundleIdentifier = VELLORA_BUNDLE_ID};
}

bool crashReportDebugFlag() {
  // getenv gives null for an unset variable, and a string_view must not be built from null. Only
  // the exact text "1" counts; "true" does not.
  const char* value = std::getenv("VELLORA_SENTRY_DEBUG");
  return value && std::string_view(value) == "1";
}

std::string crashReportEndpointFor(const std::string& bundleIdentifier) {
  if (bundleIdentifier == "vellora.mac" || bundleIdentifier == VELLORA_BUNDLE_ID) return VELLORA_CRASH_REPORT_URL;
  if (bundleIdentifier == "Quenmark") return VELLORA_CRASH_REPORT_URL_SECOND;
  return "";
}

std::string crashReportRelease(const PackageInfo& info) {
  return info.bundleIdentifier + "@" + info.version + "+" + info.buildNumber;
}

void startCrashReporting(const PackageInfo& info, bool debug) {
  AppState& state = appState();
  state.setCrashReporter(makeCrashReporter(crashReportEndpointFor(info.bundleIdentifier), state.http()));
  // Taken after the replacement above, so that the limit, the integration and the tags land on the
  // new reporter.
  CrashReporter& reporter = state.crashReporter();
  reporter.maxBreadcrumbs = 500;
  std::make_shared<MyAttachmentIntegration>()->call(reporter);
  CrashScope& scope = reporter.scope();
  scope.setTag("release", crashReportRelease(info));
  scope.setTag("dist", info.buildNumber);
  scope.setTag("environment", "production");
  if (debug) scope.setTag("debug", "true");
}

std::string crashReportSelfTestMessage() { return VELLORA_CRASH_REPORT_SELF_TEST; }

}  // namespace vellora
