#include "toolkit/tests/engine/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ui::testing {

XvfbServer::XvfbServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    _error = "pipe failed";
    return;
  }
  const std::string fd = std::to_string(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  _pid = fork();
  if (_pid == 0) {
    close(fds[0]);
    // The server must not outlive the test, nor hold the test's output open.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    // -displayfd: Xvfb takes the first free display and writes its number when it is ready.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (_pid < 0) {
    close(fds[0]);
    _error = "fork failed";
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    _error = "Xvfb did not report a display (is it installed?)";
    return;
  }
  _display = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (_pid <= 0) return;
  kill(_pid, SIGTERM);
  int status = 0;
  waitpid(_pid, &status, 0);
}

}  // namespace ui::testing
