// The program `vellora` run as a child process for a test: its own environment, its log in a
// file, and waiting for log lines and for its end with a time limit (the X server is real).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gui::testing {

class ProgramRun {
public:
  ProgramRun(const std::string& program, const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment, const std::string& log_path);
  // Kills the program when it is still running.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return _pid; }
  std::string Log() const;
  // Waits until the log holds `text`; false when the time ran out or the program ended first.
  bool WaitForLog(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60));
  // The exit status when the program ended within `limit`; a signal gives 128 + its number.
  std::optional<int> WaitForExit(std::chrono::seconds limit = std::chrono::seconds(60));
  bool running();

private:
  pid_t _pid = -1;
  std::string _logPath;
  std::optional<int> _status;
};

}  // namespace gui::testing
