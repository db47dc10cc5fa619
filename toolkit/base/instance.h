// One running instance of the application module: its event loop and its per-instance data.
// Instances on one thread share nothing; code reaches its own instance through
// Instance::current(), which the loop sets whenever it runs that instance's work.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "toolkit/base/errors.h"
#include "toolkit/base/event_loop.h"

namespace ui {

// Base of the per-instance object a module defines (its logger tail, settings, ...).
class InstanceData {
public:
  virtual ~InstanceData() = default;
};

class Instance {
public:
  explicit Instance(std::shared_ptr<Clock> clock = realClock(), std::string name = {});
  // Tears down in this order: suspended coroutines and pending work, then the data, then the loop.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The instance whose work runs now on this thread, or null.
  static Instance* current();
  // The current instance; throws StateError when none runs.
  static Instance& require();

  EventLoop& loop() { return *_loop; }
  const std::string& name() const { return _name; }

  void setData(std::unique_ptr<InstanceData> data) { _data = std::move(data); }
  InstanceData* rawData() const { return _data.get(); }

  // The per-instance object of type T; throws StateError when none of that type is set.
  template <class T>
  T& data() const {
    auto* d = dynamic_cast<T*>(_data.get());
    if (!d) throw StateError("instance has no data of the requested type");
    return *d;
  }

  // Toolkit objects that serve this instance (its engine's dispatcher, the widget binding), found
  // by type. Not owned: whoever attaches one keeps it alive longer than the instance; null detaches.
  template <class T>
  void attach(T* object) {
    if (object) {
      _attached[std::type_index(typeid(T))] = object;
    } else {
      _attached.erase(std::type_index(typeid(T)));
    }
  }
  template <class T>
  T* find() const {
    auto it = _attached.find(std::type_index(typeid(T)));
    return it == _attached.end() ? nullptr : static_cast<T*>(it->second);
  }

  // Marks this instance as running for the scope's lifetime (what the loop does for its work).
  class Scope {
  public:
    explicit Scope(Instance& instance) : _scope(instance.loop()) {}

  private:
    EventLoop::Scope _scope;
  };

private:
  std::unique_ptr<EventLoop> _loop;
  std::unique_ptr<InstanceData> _data;
  std::string _name;
  std::map<std::type_index, void*> _attached;
};

}  // namespace ui
