// The module's one logging facility: tagged lines at debug, warn and error level, a tail of recent
// lines for feedback reports, and the bridge from survived failures to the crash reporter.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/stack_trace.h"
#include "toolkit/base/future.h"

namespace vellora {

enum class LogLevel { debug, warn, error };
enum class ANSIColor { black, red, green, yellow, blue, magenta, cyan, white };

// Base of the module's own exceptions; keeps the stack where it was made.
class MyException : public std::exception {
public:
  explicit MyException(std::string message) : _message(std::move(message)), _stack(StackTrace::current(1)) {}
  const char* what() const noexcept override { return _message.c_str(); }
  const std::string& message() const { return _message; }
  const StackTrace& stackTrace() const { return _stack; }

private:
  std::string _message;
  StackTrace _stack;
};

// A failure with no exception of its own (`logError`).
class GenericError : public MyException {
public:
  using MyException::MyException;
};

class Logger {
public:
  static constexpr LogLevel minLevel = LogLevel::warn;
  static constexpr std::size_t kMaxRecentLines = 300;
  static constexpr std::size_t kMaxRecentLineLength = 400;

  static bool isEnabled(LogLevel level) { return static_cast<int>(level) >= static_cast<int>(minLevel); }

  static void debug(std::string_view message, std::optional<std::string_view> tag = std::nullopt);
  static void warn(std::string_view message, std::optional<std::string_view> tag = std::nullopt);
  static void error(std::string_view message);

  static std::string color(std::string_view text, ANSIColor back = ANSIColor::black);

  // A copy of the tail, oldest first.
  static const std::vector<std::string> recentLines();

  // Logs the error banner and reports to the crash reporter without waiting for it.
  static void captureException(const std::exception& error, const StackTrace& stack);
  static void captureException(std::exception_ptr error, const StackTrace& stack);
  static ui::Future<void> captureErrorMessage(std::string message);

  // The type name of an exception object, demangled, without namespaces.
  static std::string typeName(const std::exception& error);

private:
  static void log(LogLevel level, std::string_view message, std::optional<ANSIColor> color,
                  std::optional<std::string_view> tag);
  static void remember(std::string line);
};

// Tags a class's log lines with its run-time class name.
class Logging {
public:
  virtual ~Logging() = default;

protected:
  void logWarn(std::string_view message) const;
  void logDebug(std::string_view message) const;
  void logError(std::string_view message) const;
  std::string _logTag() const;
};

// The run-time class name of an object, without namespaces.
std::string runtimeTypeName(const std::type_info& type);

}  // namespace vellora
