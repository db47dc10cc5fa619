/*
 * Forwards a parent animation's value, status and notifications to its own listeners, so the
 * parent can be replaced without them registering again. attach and detach add and remove this
 * object's address as the key with the parent, and detach also saves the parent's last value and
 * status for the time without one.
 */
#include "toolkit/animation/proxy_animation.h"

#include <algorithm>

namespace ui {

ProxyAnimation::ProxyAnimation(const Animation<double>* parent) { setParent(parent); }

ProxyAnimation::~ProxyAnimation() { detach(); }

void ProxyAnimation::setParent(const Animation<double>* parent) {
  if (parent == _parent) return;
  // Read before detach, because afterwards value() and status() answer for the new parent.
  const double oldValue = value();
  const AnimationStatus oldStatus = status();
  detach();
  _parent = const_cast<Animation<double>*>(parent);
  attach();
  if (status() != oldStatus) notifyStatus(status());
  if (value() != oldValue) _listeners.notifyListeners();
}

void ProxyAnimation::attach() {
  if (!_parent) return;
  _parent->addListener(this, [this] { _listeners.notifyListeners(); });
  _parent->addStatusListener(this, [this](AnimationStatus s) { notifyStatus(s); });
}

void ProxyAnimation::detach() {
  if (!_parent) return;
  _value = _parent->value();
  _status = _parent->status();
  _parent->removeListener(this);
  _parent->removeStatusListener(this);
  _parent = nullptr;
}

void ProxyAnimation::addStatusListener(const void* key, StatusListener listener) {
  _statusListeners.emplace_back(key, std::move(listener));
}

void ProxyAnimation::removeStatusListener(const void* key) {
  // Takes out one entry, the oldest with this key; an unknown key changes nothing.
  auto it = std::find_if(_statusListeners.begin(), _statusListeners.end(), [key](const auto& e) { return e.first == key; });
  if (it != _statusListeners.end()) _statusListeners.erase(it);
}

void ProxyAnimation::notifyStatus(AnimationStatus status) {
  // A listener may remove listeners, or itself, while being told.
  const auto listeners = _statusListeners;
  for (const auto& [key, listener] : listeners) listener(status);
}

}  // namespace ui
