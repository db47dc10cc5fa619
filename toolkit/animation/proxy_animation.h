// Animations over other animations: one that runs the other way, and one that stands in for
// another that can be swapped while it is listened to.
#pragma once

#include <utility>
#include <vector>

#include "toolkit/animation/animation.h"

namespace ui {

// Runs the other way from its parent (which runs from 0 to 1): 1 - its value, and its statuses
// turned round (the parent's forward is this one's reverse, its completion this one's dismissal).
class ReverseAnimation final : public DerivedAnimation<double> {
public:
  using DerivedAnimation::DerivedAnimation;
  double value() const override { return 1 - parent().value(); }
  AnimationStatus status() const override { return reversed(parent().status()); }
  void addStatusListener(const void* key, StatusListener listener) override {
    DerivedAnimation::addStatusListener(key, [listener = std::move(listener)](AnimationStatus s) { listener(reversed(s)); });
  }

  static AnimationStatus reversed(AnimationStatus s) {
    switch (s) {
      case AnimationStatus::forward: return AnimationStatus::reverse;
      case AnimationStatus::reverse: return AnimationStatus::forward;
      case AnimationStatus::completed: return AnimationStatus::dismissed;
      case AnimationStatus::dismissed: return AnimationStatus::completed;
    }
    return s;
  }
};

// Stands in for a parent that can be swapped (a transition whose driving animation changes); its
// listeners stay. Without a parent it keeps the value and status it last had.
class ProxyAnimation final : public Animation<double> {
public:
  // The parent must outlive its time as parent.
  explicit ProxyAnimation(const Animation<double>* parent = nullptr);
  ~ProxyAnimation() override;

  const Animation<double>* parent() const { return _parent; }
  // Listeners hear of the swap when the value or the status differs.
  void setParent(const Animation<double>* parent);

  double value() const override { return _parent ? _parent->value() : _value; }
  AnimationStatus status() const override { return _parent ? _parent->status() : _status; }
  void addListener(const void* key, VoidCallback listener) override { _listeners.addListener(key, std::move(listener)); }
  void removeListener(const void* key) override { _listeners.removeListener(key); }
  void addStatusListener(const void* key, StatusListener listener) override;
  void removeStatusListener(const void* key) override;

private:
  void attach();
  void detach();
  void notifyStatus(AnimationStatus status);

  Animation<double>* _parent = nullptr;
  double _value = 0;
  AnimationStatus _status = AnimationStatus::dismissed;
  ChangeNotifier _listeners;
  std::vector<std::pair<const void*, StatusListener>> _statusListeners;
};

}  // namespace ui
