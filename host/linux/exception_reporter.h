// Reports C++ exceptions: each one is logged with its type, message and (for the first ones) the
// call stack, and recorded as the last exception in the crash reports' extra values. The
// exception itself is never changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/gui/json.h"

namespace gui {

class ExceptionReporter {
public:
  static constexpr std::int32_t kExceptionsWithStack = 20;
  static constexpr std::size_t kMaxStackFrames = 40;

  struct Sinks {
    std::function<void(const std::string& line)> log;
    // Whether crash reports are recorded; when not, exceptions are only logged.
    std::function<bool()> recording;
    std::function<void(const std::string& key, const json& value)> set_extra;
    // The current thread's call stack, innermost first.
    std::function<std::vector<std::string>()> stack;
  };

  explicit ExceptionReporter(Sinks sinks);

  // Reports `error` when it is a std::exception; anything else passes unreported.
  void Preprocess(const std::exception_ptr& error);
  // One exception by its parts; a missing name or reason is shown as such.
  void Report(const std::optional<std::string>& name, const std::optional<std::string>& reason);

  std::int32_t reported_count() const { return _reported.load(); }

private:
  Sinks _sinks;
  std::atomic<std::int32_t> _reported{0};
};

// The process's reporter, fed by the terminate handler; later calls do nothing.
void InstallExceptionReporter();
ExceptionReporter* GetExceptionReporter();

// The type name of `error` (demangled) and its message; nothing for a non-standard exception.
std::optional<std::pair<std::string, std::string>> DescribeException(const std::exception_ptr& error);

// The current thread's call stack as symbol lines, innermost first, at most `limit` frames.
std::vector<std::string> CurrentStack(std::size_t limit);

}  // namespace gui
