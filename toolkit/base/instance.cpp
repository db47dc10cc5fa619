/*
 * Ties an EventLoop to its owning instance, so that the current instance is found through the loop
 * running on this thread.
 */
#include "toolkit/base/instance.h"

namespace ui {

Instance::Instance(std::shared_ptr<Clock> clock, std::string name)
    : _loop(std::make_unique<EventLoop>(std::move(clock))), _name(std::move(name)) {
  _loop->_instance = this;
}

Instance::~Instance() {
  _loop->shutdown();
  {
    // Lets destructors of the data still reach this instance through Instance::current().
    EventLoop::Scope scope(*_loop);
    _data.reset();
  }
  _loop.reset();
}

Instance* Instance::current() {
  EventLoop* loop = EventLoop::current();
  return loop ? loop->instance() : nullptr;
}

Instance& Instance::require() {
  Instance* i = current();
  if (!i) throw StateError("no module instance is running on this thread");
  return *i;
}

}  // namespace ui
