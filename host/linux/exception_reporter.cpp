/*
 * Turns C++ exceptions into log lines and crash-report extras, and an uncaught one also into a
 * fatal report. Caught exceptions come in through RecordCaughtException and uncaught ones through
 * OnTerminate; both pass Preprocess, which describes the exception, and then Report, which reaches
 * the outside only through the sinks. InstallExceptionReporter binds those sinks and must run
 * first: until then there is no reporter and recording does nothing.
 */
#include "host/linux/exception_reporter.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/linux/crash_report.h"

namespace gui {

namespace {

// Set while the reporter works on this thread: exceptions of its own work pass unreported.
thread_local bool t_busy = false;

// "St13runtime_error" becomes "std::runtime_error"; a name that cannot be demangled is returned as
// it is. The result comes from malloc, hence std::free as the deleter.
std::string Demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void OnTerminate() {
  const std::exception_ptr error = std::current_exception();
  if (error) {
    // Before the fatal report, so that the last-exception extras set here are already part of it.
    if (ExceptionReporter* reporter = GetExceptionReporter()) reporter->Preprocess(error);
    const auto described = DescribeException(error);
    WriteFatalReport(described ? described->first : "unknown exception",
                     described ? described->second : "an exception that is not a std::exception ended the program");
  } else {
    WriteFatalReport("std::terminate", "terminate was called without an exception");
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  // Reached when there was no previous handler or it returned; a terminate handler must not
  // return.
  std::abort();
}

}  // namespace

ExceptionReporter::ExceptionReporter(Sinks sinks) : _sinks(std::move(sinks)) {}

void ExceptionReporter::Preprocess(const std::exception_ptr& error) {
  if (t_busy || !error) return;
  std::optional<std::pair<std::string, std::string>> described;
  t_busy = true;
  try {
    described = DescribeException(error);
  } catch (...) {
  }
  // Cleared before Report, which would otherwise return at once.
  t_busy = false;
  if (described) Report(described->first, described->second);
}

void ExceptionReporter::Report(const std::optional<std::string>& name, const std::optional<std::string>& reason) {
  if (t_busy) return;
  t_busy = true;
  try {
    const std::string shown_name = name && !name->empty() ? *name : "(无 name)";
    const std::string shown_reason = reason && !reason->empty() ? *reason : "(无 reason)";
    // fetch_add gives the count before this exception, so n runs from 0 and the first 20 (0 to 19)
    // get a stack.
    const std::int32_t n = _reported.fetch_add(1);
    std::vector<std::string> frames;
    std::string stack_text;
    if (n < kExceptionsWithStack && _sinks.stack) {
      frames = _sinks.stack();
      if (frames.size() > kMaxStackFrames) frames.resize(kMaxStackFrames);
      for (const std::string& frame : frames) stack_text += "\n" + frame;
    }
    if (_sinks.log) _sinks.log("[C++ exception] " + shown_name + ": " + shown_reason + stack_text);
    if (_sinks.recording && _sinks.recording() && _sinks.set_extra) {
      _sinks.set_extra("lastExceptionName", shown_name);
      _sinks.set_extra("lastExceptionReason", shown_reason);
      if (n < kExceptionsWithStack) _sinks.set_extra("lastExceptionThrowSite", frames);
    }
  } catch (...) {
  }
  // Reached on every path, since the catch above swallows whatever a sink throws.
  t_busy = false;
}

std::optional<std::pair<std::string, std::string>> DescribeException(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    // An exception_ptr can only be inspected by throwing it again. typeid on the reference then
    // gives the dynamic type, not std::exception.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::make_pair(Demangle(typeid(e).name()), std::string(e.what()));
  } catch (...) {
  }
  return std::nullopt;
}

std::vector<std::string> CurrentStack(std::size_t limit) {
  // One slot more than asked for, because this function's own frame is dropped below: a limit of
  // 40 captures up to 41.
  std::vector<void*> addresses(limit + 1);
  const int depth = backtrace(addresses.data(), static_cast<int>(addresses.size()));
  std::vector<std::string> frames;
  if (depth <= 1) return frames;
  // The array and its strings are one malloc block, so freeing the array is enough.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses.data(), depth), &std::free);
  if (!symbols) return frames;
  // The first frame is this function.
  for (int i = 1; i < depth && frames.size() < limit; ++i) frames.emplace_back(symbols.get()[i]);
  return frames;
}

namespace {

std::unique_ptr<ExceptionReporter>& TheReporter() {
  static std::unique_ptr<ExceptionReporter> reporter;
  return reporter;
}

}  // namespace

void InstallExceptionReporter() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The reporter exists before the terminate handler that uses it is set.
    TheReporter() = std::make_unique<ExceptionReporter>(ExceptionReporter::Sinks{
        .log = [](const std::string& line) { Log(line); },
        .recording = [] { return CrashReportsEnabled(); },
        .set_extra = [](const std::string& key, const json& value) { SetCrashExtra(key, value); },
        .stack = [] { return CurrentStack(ExceptionReporter::kMaxStackFrames); },
    });
    g_previous_terminate = std::set_terminate(&OnTerminate);
  });
}

ExceptionReporter* GetExceptionReporter() { return TheReporter().get(); }

void RecordCaughtException(const std::exception_ptr& error) {
  if (ExceptionReporter* reporter = GetExceptionReporter()) reporter->Preprocess(error);
}

}  // namespace gui
