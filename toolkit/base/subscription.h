// A handle that ends a subscription when it is destroyed, so an owner cannot forget to.
#pragma once

#include <functional>
#include <utility>

namespace ui {

class Subscription {
public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _cancel = std::exchange(other._cancel, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(_cancel, nullptr)) c();
  }
  bool active() const { return static_cast<bool>(_cancel); }

private:
  std::function<void()> _cancel;
};

}  // namespace ui
