// How toolkit objects that serve one instance (its gesture binding, keyboard, focus manager,
// engine dispatcher) attach themselves to it and are found from the running instance's code.
#pragma once

#include <string>

#include "toolkit/base/instance.h"

namespace ui {

// Keeps `object` attached to an instance as its T while this lives (to the running instance when
// none is given, if any); on the way out it detaches only what is still its own.
template <class T>
class InstanceAttachment {
public:
  InstanceAttachment(T* object, Instance* instance) : _object(object), _instance(instance ? instance : Instance::current()) {
    if (_instance) _instance->attach<T>(_object);
  }
  ~InstanceAttachment() {
    if (_instance && _instance->find<T>() == _object) _instance->attach<T>(nullptr);
  }
  InstanceAttachment(const InstanceAttachment&) = delete;
  InstanceAttachment& operator=(const InstanceAttachment&) = delete;

private:
  T* _object;
  Instance* _instance;
};

// The running instance's T; null when there is none.
template <class T>
T* findInRunningInstance() {
  Instance* instance = Instance::current();
  return instance ? instance->find<T>() : nullptr;
}

// The running instance's T; StateError "no <what> in the running instance" when there is none.
template <class T>
T& requireInRunningInstance(const std::string& what) {
  if (T* found = findInRunningInstance<T>()) return *found;
  throw StateError("no " + what + " in the running instance");
}

}  // namespace ui
