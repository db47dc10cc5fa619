/*
 * Keeps listeners in the order added and calls them in rounds that survive changes made by the
 * listeners themselves. listen wraps addListener and removeListener in a handle that uses a
 * private key.
 */
#include "toolkit/base/change_notifier.h"

#include <algorithm>

namespace ui {

Subscription Listenable::listen(VoidCallback listener) {
  // A fresh heap cell gives a key no other listener can share.
  auto key = std::make_shared<char>();
  addListener(key.get(), std::move(listener));
  return Subscription([this, key, alive = std::weak_ptr<bool>(_alive)] {
    if (auto a = alive.lock(); a && *a) removeListener(key.get());
  });
}

void ChangeNotifier::addListener(const void* key, VoidCallback listener) {
  if (_disposed) return;
  _listeners.push_back({_nextId++, key, std::make_shared<VoidCallback>(std::move(listener))});
}

void ChangeNotifier::removeListener(const void* key) {
  auto it = std::find_if(_listeners.begin(), _listeners.end(), [&](const Entry& e) { return e.key == key; });
  if (it != _listeners.end()) _listeners.erase(it);
}

void ChangeNotifier::dispose() {
  _disposed = true;
  _listeners.clear();
}

void ChangeNotifier::notifyListeners() {
  if (_disposed) return;
  const auto round = _listeners;  // copy: listeners may change the list while it runs
  // Keeps the flag readable if a listener destroys this notifier; it is tested before _disposed,
  // which would be gone by then.
  const auto alive = _alive;
  for (const Entry& entry : round) {
    if (!*alive || _disposed) return;
    // Matched by id, so a listener removed and added again under the same key waits for the next
    // round.
    const bool present =
        std::any_of(_listeners.begin(), _listeners.end(), [&](const Entry& e) { return e.id == entry.id; });
    if (present) (*entry.fn)();
  }
}

}  // namespace ui
