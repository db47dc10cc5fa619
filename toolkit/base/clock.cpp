/*
 * Reads the steady clock, which never runs backwards, and cuts its time to whole microseconds.
 */
#include "toolkit/base/clock.h"

namespace ui {

Duration RealClock::now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

std::shared_ptr<Clock> realClock() { return std::make_shared<RealClock>(); }

}  // namespace ui
