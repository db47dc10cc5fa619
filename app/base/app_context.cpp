#include "app/base/app_context.h"

#include <random>

#include "app/base/crash_reporter.h"
#include "app/base/http_client.h"
#include "app/base/ui_clipboard.h"
#include "app/base/url_util.h"

namespace vellora {
namespace {

// Instances in other windows and processes share the temporary folder; a random start keeps
// their names apart (the folder is still checked for every name).
std::uint64_t randomCounterStart() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> dist(1'000'000'000'000ULL, 8'999'999'999'999ULL);
  return dist(device);
}

}  // namespace

AppContext::AppContext() : uniqueNameCounter(randomCounterStart()), linkOpener(openWithDefaultApplication) {}

AppContext::~AppContext() = default;

HttpClient& AppContext::http() {
  if (!_http) _http = std::make_unique<HttpClient>();
  return *_http;
}

CrashReporter& AppContext::crashReporter() {
  if (!_crashReporter) _crashReporter = makeCrashReporter(configuredCrashReportEndpoint(), http());
  return *_crashReporter;
}

void AppContext::setCrashReporter(std::unique_ptr<CrashReporter> reporter) { _crashReporter = std::move(reporter); }

AppContext& appContext() { return ui::Instance::require().data<AppContext>(); }

AppContext* currentAppContext() {
  ui::Instance* instance = ui::Instance::current();
  return instance ? dynamic_cast<AppContext*>(instance->rawData()) : nullptr;
}

}  // namespace vellora
