// Host log lines: plain lines on the standard error stream, tagged by area ("[window] ...").
#pragma once

#include <string>

namespace gui {

void Log(const std::string& line);

// Logs "[FATAL] <what>" and aborts: for states the host's own code must never reach.
[[noreturn]] void Fatal(const std::string& what);

}  // namespace gui

#define GUI_CHECK(cond) \
  do {                  \
    if (!(cond)) ::gui::Fatal("check failed: " #cond); \
  } while (0)
