/*
 * Records a stack as raw return addresses and looks up symbol names only when text is asked for.
 * current() fills the address list, toString() turns it into numbered lines and keeps them for
 * later calls, and toShortString() cuts that text at the first toolkit frame. A trace built from a
 * string has its text from the start, so no lookup takes place.
 */
#include "app/base/stack_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

namespace vellora {
namespace {

// Frames of the toolkit runtime (the event loop, futures) mark where the module's own work began.
bool isToolkitFrame(std::string_view line) {
  // Skips an optional "#12" and the blanks after it, so numbered and bare lines are judged alike
  // by the function name.
  std::size_t i = 0;
  if (i < line.size() && line[i] == '#') {
    ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i).starts_with("ui::");
}
// backtrace fills the array from the innermost frame, so a deeper stack loses its outermost
// callers.
constexpr int kMaxFrames = 64;

std::string demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // Names that are not mangled C++, such as those of C functions, fail here and are returned as
  // they stand.
  if (status != 0 || !out) return name;
  std::string result(out);
  // The demangler allocates its result with malloc, so free, not delete, must release it.
  std::free(out);
  return result;
}

std::string describeFrame(void* address) {
  Dl_info info{};
  std::string function = "<unknown>";
  std::string object = "?";
  std::uintptr_t offset = 0;
  if (dladdr(address, &info) != 0) {
    if (info.dli_sname) function = demangle(info.dli_sname);
    if (info.dli_fname) {
      std::string_view path(info.dli_fname);
      auto slash = path.rfind('/');
      object = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    // Counted from the object's load address, not from the function, so it stays the same when the
    // object is loaded elsewhere in another run.
    offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "+0x%zx", static_cast<std::size_t>(offset));
  return function + " (" + object + buffer + ")";
}

}  // namespace

StackTrace::StackTrace(std::string text) : _text(std::make_shared<std::string>(std::move(text))) {}

StackTrace StackTrace::current(int skip) {
  StackTrace trace;
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  // Frame 0 is this function.
  for (int i = 1 + skip; i < count; ++i) trace._frames.push_back(frames[i]);
  return trace;
}

bool StackTrace::empty() const { return _frames.empty() && (!_text || _text->empty()); }

const std::string& StackTrace::toString() const {
  if (_text) return *_text;
  std::string text;
  for (std::size_t i = 0; i < _frames.size(); ++i) {
    if (i) text += '\n';
    std::string number = "#" + std::to_string(i);
    // Pads to eight columns but leaves at least one space: "#3" gets six blanks.
    number.resize(std::max<std::size_t>(number.size() + 1, 8), ' ');
    // A return address points after the call; one byte back names the calling line's function.
    text += number + describeFrame(static_cast<char*>(_frames[i]) - 1);
  }
  auto& self = const_cast<StackTrace&>(*this);
  self._text = std::make_shared<std::string>(std::move(text));
  return *_text;
}

std::string StackTrace::toShortString() const { return shorten(toString()); }

std::string StackTrace::shorten(std::string_view text) {
  std::string out;
  bool first = true;
  std::size_t start = 0;
  // With `<=` the empty line after a final newline is still handled, so "a\n" comes back
  // unchanged.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (isToolkitFrame(line)) break;
    if (!first) out += '\n';
    out += line;
    first = false;
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace vellora
