// Crash reporting of a module instance: the package facts it is tagged with, the endpoint of the
// edition (none leaves reporting off) and the switches of its start.
#pragma once

#include <string>

#include "app/app_state.h"

namespace vellora {

// The running application's name, version, build number and identifier (build settings).
PackageInfo readPackageInfo();
// VELLORA_SENTRY_DEBUG is "1".
bool crashReportDebugFlag();
// The endpoint of the edition the identifier names; empty for any other identifier.
std::string crashReportEndpointFor(const std::string& bundleIdentifier);
// bundle identifier "@" version "+" build number.
std::string crashReportRelease(const PackageInfo& info);
// Replaces the instance's reporter with the edition's (the disabled one without an endpoint),
// tagged with release, distribution and environment.
void startCrashReporting(const PackageInfo& info, bool debug);
std::string crashReportSelfTestMessage();

}  // namespace vellora
