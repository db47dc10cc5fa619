// Stack traces of the module: taken cheaply as return addresses, turned into text with demangled
// names only when someone reads them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

class StackTrace {
public:
  StackTrace() = default;
  // A trace given as text (from elsewhere, or made up in tests).
  explicit StackTrace(std::string text);

  // The caller's stack; `skip` drops that many of the innermost frames above the caller.
  static StackTrace current(int skip = 0);

  bool empty() const;
  // One line per frame: "#N      function (object+offset)".
  const std::string& toString() const;
  // The frames up to the first one of the toolkit runtime (what the module's own code did).
  std::string toShortString() const;
  static std::string shorten(std::string_view text);

private:
  std::vector<void*> _frames;
  std::shared_ptr<std::string> _text;  // filled on first read
};

}  // namespace vellora
