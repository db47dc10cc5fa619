// A crash reporter that keeps every event instead of sending it.
#pragma once

#include <vector>

#include "app/base/crash_reporter.h"

namespace vellora::testing {

class RecordingCrashReporter final : public CrashReporter {
public:
  bool isEnabled() const override { return enabled; }
  bool enabled = true;
  std::vector<CrashEvent> events;

protected:
  ui::Future<void> deliver(CrashEvent event) override {
    events.push_back(std::move(event));
    return ui::Future<void>::value();
  }
};

}  // namespace vellora::testing
