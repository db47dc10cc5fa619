// Values that change over time and tell their listeners: every frame a value listener, at each
// change of direction or end a status listener.
#pragma once

#include <functional>
#include <optional>

#include "toolkit/animation/curves.h"
#include "toolkit/base/change_notifier.h"

namespace ui {

enum class AnimationStatus { dismissed, forward, reverse, completed };

template <class T>
class Animation : public Listenable {
public:
  using StatusListener = std::function<void(AnimationStatus)>;
  virtual T value() const = 0;
  virtual AnimationStatus status() const = 0;
  // Keyed like value listeners: a key may be added twice and removal takes the first.
  virtual void addStatusListener(const void* key, StatusListener listener) = 0;
  virtual void removeStatusListener(const void* key) = 0;

  bool isDismissed() const { return status() == AnimationStatus::dismissed; }
  bool isCompleted() const { return status() == AnimationStatus::completed; }
  bool isRunningForwardOrReverse() const {
    return status() == AnimationStatus::forward || status() == AnimationStatus::reverse;
  }
};

// An animation that derives its value from a parent's and passes listeners on to it. The parent
// must outlive it.
template <class T, class P = double>
class DerivedAnimation : public Animation<T> {
public:
  explicit DerivedAnimation(const Animation<P>& parent) : _parent(const_cast<Animation<P>&>(parent)) {}
  AnimationStatus status() const override { return _parent.status(); }
  void addListener(const void* key, VoidCallback listener) override { _parent.addListener(key, std::move(listener)); }
  void removeListener(const void* key) override { _parent.removeListener(key); }
  void addStatusListener(const void* key, typename Animation<T>::StatusListener l) override {
    _parent.addStatusListener(key, std::move(l));
  }
  void removeStatusListener(const void* key) override { _parent.removeStatusListener(key); }
  const Animation<P>& parent() const { return _parent; }

private:
  Animation<P>& _parent;
};

// Applies a curve to a parent running from 0 to 1; `reverseCurve` (when given) applies while the
// parent runs backwards.
class CurvedAnimation final : public DerivedAnimation<double> {
public:
  CurvedAnimation(const Animation<double>& parent, Curve curve, std::optional<Curve> reverseCurve = std::nullopt)
      : DerivedAnimation(parent), curve(std::move(curve)), reverseCurve(std::move(reverseCurve)) {}
  Curve curve;
  std::optional<Curve> reverseCurve;
  double value() const override {
    double t = parent().value();
    if (reverseCurve && parent().status() == AnimationStatus::reverse) return reverseCurve->transform(t);
    return curve.transform(t);
  }
};

// A constant, for places that want an animation but have a fixed value.
template <class T>
class AlwaysStoppedAnimation final : public Animation<T> {
public:
  explicit AlwaysStoppedAnimation(T value) : _value(std::move(value)) {}
  T value() const override { return _value; }
  AnimationStatus status() const override { return AnimationStatus::forward; }
  void addListener(const void*, VoidCallback) override {}
  void removeListener(const void*) override {}
  void addStatusListener(const void*, typename Animation<T>::StatusListener) override {}
  void removeStatusListener(const void*) override {}

private:
  T _value;
};

}  // namespace ui
