// Time sources for the event loop: the real monotonic clock in the program, a virtual one in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace ui {

using Duration = std::chrono::microseconds;

class Clock {
public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin.
  virtual Duration now() const = 0;
  virtual bool isVirtual() const { return false; }
};

class RealClock final : public Clock {
public:
  Duration now() const override;
};

// Time moves only when the loop that owns it is told to advance.
class VirtualClock final : public Clock {
public:
  Duration now() const override { return _now; }
  bool isVirtual() const override { return true; }
  void setNow(Duration t) {
    if (t > _now) _now = t;
  }

private:
  Duration _now{0};
};

std::shared_ptr<Clock> realClock();

}  // namespace ui
