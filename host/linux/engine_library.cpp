// The PDF engine library's start, shutdown and test mode. Its callbacks arrive on the main loop.
#include <orvane.h>

#include <functional>
#include <memory>
#include <string>

#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/linux/crash_report.h"

namespace gui {

namespace {

// The engine's C strings are copied before anything else.
void OnEngineBreadcrumb(const char* text) { AddBreadcrumb(text != nullptr ? text : ""); }

void OnEngineCaptureMessage(const char* message, const char* attachment_path) {
  CaptureMessage(message != nullptr ? message : "", attachment_path != nullptr ? attachment_path : "");
}

// The engine takes a plain function; the one pending completion lives here until it runs.
std::unique_ptr<std::function<void()>>& PendingShutdown() {
  static std::unique_ptr<std::function<void()>> pending;
  return pending;
}

void OnEngineShutdown() {
  std::unique_ptr<std::function<void()>> completed = std::move(PendingShutdown());
  if (completed && *completed) (*completed)();
}

}  // namespace

void EngineStart(const std::string& icu_data_path) {
  ORVANE_Start(icu_data_path.c_str(), &OnEngineBreadcrumb, &OnEngineCaptureMessage);
}

void EngineShutdown(std::function<void()> completed) {
  GUI_CHECK(PendingShutdown() == nullptr);
  PendingShutdown() = std::make_unique<std::function<void()>>(std::move(completed));
  ORVANE_Shutdown(&OnEngineShutdown);
}

void EngineSetTesting() { ORVANE_SetTesting(1); }

}  // namespace gui
