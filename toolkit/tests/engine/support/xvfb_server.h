// A private X server for tests that need a display: Xvfb on a display number it picks itself.
#pragma once

#include <sys/types.h>

#include <string>

namespace ui::testing {

class XvfbServer {
public:
  // Starts Xvfb and waits until it accepts clients; display() is empty (and error() says why)
  // when it could not start.
  XvfbServer(int width = 1024, int height = 768);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return _display; }
  const std::string& error() const { return _error; }

private:
  pid_t _pid = -1;
  std::string _display;
  std::string _error;
};

}  // namespace ui::testing
