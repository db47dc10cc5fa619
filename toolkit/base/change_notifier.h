// Change notification for state objects. Listeners are keyed (usually by their owner's address):
// the same key may be added more than once, and removal takes the first occurrence.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/base/subscription.h"

namespace ui {

using VoidCallback = std::function<void()>;

class Listenable {
public:
  Listenable() : _alive(std::make_shared<bool>(true)) {}
  virtual ~Listenable() { *_alive = false; }
  Listenable(const Listenable&) = delete;
  Listenable& operator=(const Listenable&) = delete;
  virtual void addListener(const void* key, VoidCallback listener) = 0;
  virtual void removeListener(const void* key) = 0;
  // Listens until the returned handle is destroyed (harmless if this dies first).
  Subscription listen(VoidCallback listener);

protected:
  // False once this object is destroyed; lets callbacks that outlive it tell.
  std::shared_ptr<bool> _alive;
};

class ChangeNotifier : public Listenable {
public:
  ChangeNotifier() = default;

  void addListener(const void* key, VoidCallback listener) override;
  void removeListener(const void* key) override;
  bool hasListeners() const { return !_listeners.empty(); }
  // After dispose no listener is called again and adding one is ignored.
  void dispose();
  bool disposed() const { return _disposed; }

  // Calls every listener present when the round starts and still present when its turn comes.
  // A listener may add or remove listeners, or dispose (even destroy) the notifier.
  void notifyListeners();

private:
  struct Entry {
    std::uint64_t id;
    const void* key;
    std::shared_ptr<VoidCallback> fn;
  };
  std::vector<Entry> _listeners;
  std::uint64_t _nextId = 1;
  bool _disposed = false;
};

// Holds a value and notifies only when a new value differs from the old one.
template <class T>
class ValueNotifier : public ChangeNotifier {
public:
  explicit ValueNotifier(T value) : _value(std::move(value)) {}
  const T& value() const { return _value; }
  void setValue(T value) {
    if (_value == value) return;
    _value = std::move(value);
    notifyListeners();
  }

private:
  T _value;
};

}  // namespace ui
