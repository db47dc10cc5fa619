/*
 * Runs a write in a forked child and judges the outcome from the child's wait status. A child is
 * started once per call and must be reaped once, either by waitForChild or inside the timing and
 * killing functions. Failures come back as plain values (-1, false or a zero duration), not as
 * exceptions.
 */
#include "fileio/tests/support/killed_writes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace fileio::testing {
namespace {

int waitStatus(int child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal may interrupt the wait, which is then repeated; any other error gives -1, which
    // callers tell apart by its sign.
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

int startWriteInChild(const std::function<void()>& write) {
  // Empties the stdio buffers before the fork, so the child inherits no pending output that it
  // could print a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Nothing of the parent's (test teardown, buffers) may run twice.
    try {
      write();
    } catch (...) {
      std::_Exit(1);
    }
    std::_Exit(0);
  }
  return child;
}

bool waitForChild(int child) {
  const int status = waitStatus(child);
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::chrono::microseconds timeOfOneWrite(const std::function<void()>& write) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = startWriteInChild(write);
  if (child < 0 || !waitForChild(child)) return std::chrono::microseconds(0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

bool killWriteAfter(const std::function<void()>& write, std::chrono::microseconds after) {
  const pid_t child = startWriteInChild(write);
  if (child < 0) return false;
  std::this_thread::sleep_for(after);
  ::kill(child, SIGKILL);
  // Reaps the child in either case. If it ended before the signal, its status shows a normal exit
  // and the answer is false.
  const int status = waitStatus(child);
  return status >= 0 && WIFSIGNALED(status);
}

std::chrono::microseconds randomMoment(std::chrono::microseconds limit) {
  static std::mt19937_64 random = [] {
    const auto seed = std::random_device{}();
    std::printf("killed writes: seed %u\n", seed);
    return std::mt19937_64(seed);
  }();
  // Without this, a limit of 0 would ask the distribution for the invalid range 0 to -1.
  if (limit.count() <= 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(0, limit.count() - 1)(random));
}

}  // namespace fileio::testing
