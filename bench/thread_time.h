// This thread's processor time, for frame benchmarks on a shared machine.
#pragma once

#include <time.h>

namespace vellora {

// In milliseconds: what a frame costs apart from waiting for a processor on a busy machine.
inline double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace vellora
