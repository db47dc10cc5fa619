/*
 * Writes log lines and passes caught failures on to the crash reporter. Each level method goes
 * through log, which drops disabled levels, prints the line and then remembers it. Captured errors
 * first become a banner at error level, and so take the same path, before they are reported. The
 * output hook, the recent lines and the reporter all belong to the current AppContext; without
 * one, lines go to stdout and nothing is kept or reported.
 */
#include "app/base/logger.h"

#include <cxxabi.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <typeinfo>

#include "app/base/app_context.h"
#include "app/base/crash_reporter.h"

namespace vellora {
namespace {

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "DEBUG";
    case LogLevel::warn: return "WARN";
    case LogLevel::error: return "ERROR";
  }
  return "";
}

// Hours, minutes, seconds and milliseconds of the local time, as in "14:03:27.512".
std::string timeStamp() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  return buffer;
}

void print(std::string_view line) {
  // The context's logOutput replaces stdout altogether and gets the line without a newline at its
  // end.
  if (AppContext* state = currentAppContext(); state && state->logOutput) {
    state->logOutput(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed line by line so that the last output is not left in the buffer if the process dies.
  std::fflush(stdout);
}

const std::string kBanner = "***************************";

// Goes out as one error message, so the remembered copy is cut at kMaxRecentLineLength and a long
// stack keeps only its beginning there.
void logBanner(std::string_view text, const StackTrace& stack) {
  Logger::error(kBanner + "\n" + std::string(text) + "\n" + stack.toString());
}

}  // namespace

std::string runtimeTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence the free below; on failure the result is
  // null, the raw name is used and free does nothing.
  char* out = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && out) ? out : type.name();
  std::free(out);
  // Template arguments may contain "::" too; only the part before them counts.
  auto end = name.find('<');
  // For "vellora::Box<ui::Item>" the search starts at the "<" and goes backwards to the first
  // "::", which leaves "Box<ui::Item>".
  auto colon = name.rfind("::", end == std::string::npos ? std::string::npos : end);
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void Logger::debug(std::string_view message, std::optional<std::string_view> tag) {
  log(LogLevel::debug, message, std::nullopt, tag);
}

void Logger::warn(std::string_view message, std::optional<std::string_view> tag) {
  log(LogLevel::warn, message, ANSIColor::magenta, tag);
}

void Logger::error(std::string_view message) { log(LogLevel::error, message, ANSIColor::red, std::nullopt); }

std::string Logger::color(std::string_view text, ANSIColor back) {
  // ANSI background codes run from 40 to 47 in the order of the ANSIColor values, so red (1) gives
  // 41 and magenta (5) gives 45. Reordering the enum would change the colours.
  const int code = 40 + static_cast<int>(back);
  return "\x1b[37;" + std::to_string(code) + "m" + std::string(text) + "\x1b[0m";
}

const std::vector<std::string> Logger::recentLines() {
  AppContext* state = currentAppContext();
  if (!state) return {};
  return {state->recentLines.begin(), state->recentLines.end()};
}

void Logger::log(LogLevel level, std::string_view message, std::optional<ANSIColor> color,
                 std::optional<std::string_view> tag) {
  // With minLevel at warn, debug lines end here and do not reach the recent lines either.
  if (!isEnabled(level)) return;
  std::string prefix;
  if (tag) prefix += "[" + std::string(*tag) + "]";
  // A warning tagged "Page" starts with "[Page][WARN]", an untagged error with "[ERROR]".
  if (level != LogLevel::debug) prefix += std::string("[") + levelName(level) + "]";
  print(prefix + " " + (color ? Logger::color(message, *color) : std::string(message)));
  // Remembered without the colour, so the tail holds no escape codes from it.
  remember(prefix + " " + std::string(message));
}

void Logger::remember(std::string line) {
  AppContext* state = currentAppContext();
  if (!state) return;
  // The limit counts bytes, before the time stamp and the ellipsis are added.
  if (line.size() > kMaxRecentLineLength) {
    // Cut on a character boundary so the tail stays valid UTF-8.
    std::size_t cut = kMaxRecentLineLength;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    // line[cut] is the first byte dropped. If a two-byte character sits at 399 and 400, byte 400
    // is a continuation byte, so the cut moves back to 399 and the whole character goes.
    line.resize(cut);
    line += "…";
  }
  state->recentLines.push_back(timeStamp() + " " + line);
  while (state->recentLines.size() > kMaxRecentLines) state->recentLines.pop_front();
}

// typeid on a reference to a polymorphic object gives the run-time type, so a derived exception is
// reported under its own name.
std::string Logger::typeName(const std::exception& error) { return runtimeTypeName(typeid(error)); }

void Logger::captureException(const std::exception& error, const StackTrace& stack) {
  logBanner(error.what(), stack);
  if (AppContext* state = currentAppContext()) {
    ui::unawaited(state->crashReporter().captureException(typeName(error), error.what(), stack));
  }
}

// Rethrows to learn the type, so the pointer must not be null. MyException is caught before its
// base std::exception, as its own stack shows where it was made; the caller's stack serves only
// when that one is empty.
void Logger::captureException(std::exception_ptr error, const StackTrace& stack) {
  try {
    std::rethrow_exception(error);
  } catch (const MyException& e) {
    captureException(e, e.stackTrace().empty() ? stack : e.stackTrace());
  } catch (const std::exception& e) {
    captureException(e, stack);
  } catch (...) {
    captureException(GenericError("unknown exception"), stack);
  }
}

ui::Future<void> Logger::captureErrorMessage(std::string message) {
  logBanner(message, StackTrace::current());
  AppContext* state = currentAppContext();
  if (!state) co_return;
  CrashReporter& reporter = state->crashReporter();
  // Awaited so that the attachments are not cleared while this report is still being made.
  co_await reporter.captureException("GenericError", message, StackTrace::current());
  // Files attached before (a screenshot, a document) must not travel with later reports.
  reporter.scope().clearAttachments();
}

void Logging::logWarn(std::string_view message) const { Logger::warn(message, _logTag()); }

void Logging::logDebug(std::string_view message) const {
  // Tested here as well as in log, to spare the demangling in _logTag when debug is off.
  if (!Logger::isEnabled(LogLevel::debug)) return;
  Logger::debug(message, _logTag());
}

void Logging::logError(std::string_view message) const {
  Logger::captureException(GenericError(std::string(message)), StackTrace::current());
}

// Gives the most derived class, except during construction or destruction, when it is the class
// whose constructor or destructor is running.
std::string Logging::_logTag() const { return runtimeTypeName(typeid(*this)); }

}  // namespace vellora
