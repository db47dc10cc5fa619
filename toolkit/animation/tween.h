// Maps an animation's 0..1 onto values of a type: tweens between two values, curves, and weighted
// sequences of tweens.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "toolkit/animation/animation.h"
#include "toolkit/painting/alignment.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/edge_insets.h"
#include "toolkit/painting/geometry.h"

namespace ui {

inline double lerpValue(double a, double b, double t) { return a + (b - a) * t; }
inline Offset lerpValue(Offset a, Offset b, double t) { return {lerpValue(a.dx, b.dx, t), lerpValue(a.dy, b.dy, t)}; }
inline Size lerpValue(Size a, Size b, double t) { return {lerpValue(a.width, b.width, t), lerpValue(a.height, b.height, t)}; }
inline Rect lerpValue(const Rect& a, const Rect& b, double t) {
  return {lerpValue(a.left, b.left, t), lerpValue(a.top, b.top, t), lerpValue(a.right, b.right, t),
          lerpValue(a.bottom, b.bottom, t)};
}
inline Color lerpValue(Color a, Color b, double t) { return Color::lerp(a, b, t); }
inline EdgeInsets lerpValue(const EdgeInsets& a, const EdgeInsets& b, double t) {
  return {lerpValue(a.left, b.left, t), lerpValue(a.top, b.top, t), lerpValue(a.right, b.right, t),
          lerpValue(a.bottom, b.bottom, t)};
}
inline Alignment lerpValue(Alignment a, Alignment b, double t) { return {lerpValue(a.x, b.x, t), lerpValue(a.y, b.y, t)}; }
// Optional values move only when both ends have one; otherwise the end value holds throughout.
template <class T>
std::optional<T> lerpValue(const std::optional<T>& a, const std::optional<T>& b, double t) {
  if (a && b) return lerpValue(*a, *b, t);
  return b;
}

// Anything that turns t into a T; tweens, curves and sequences convert to it.
template <class T>
class Animatable {
public:
  explicit Animatable(std::function<T(double)> fn) : _fn(std::move(fn)) {}
  T transform(double t) const { return _fn(t); }
  T evaluate(const Animation<double>& animation) const { return transform(animation.value()); }
  // Applies `curve` to t first.
  Animatable chain(Curve curve) const {
    auto fn = _fn;
    return Animatable([fn, curve](double t) { return fn(curve.transform(t)); });
  }

private:
  std::function<T(double)> _fn;
};

// begin at 0, end at 1, linear in between (ends exact).
template <class T>
struct Tween {
  T begin{}, end{};
  T transform(double t) const {
    if (t == 0) return begin;
    if (t == 1) return end;
    return lerpValue(begin, end, t);
  }
  T evaluate(const Animation<double>& animation) const { return transform(animation.value()); }
  operator Animatable<T>() const {
    Tween self = *this;
    return Animatable<T>([self](double t) { return self.transform(t); });
  }
  Animatable<T> chain(Curve curve) const { return Animatable<T>(*this).chain(std::move(curve)); }
};
using ColorTween = Tween<Color>;
using OffsetTween = Tween<Offset>;
using RectTween = Tween<Rect>;
using SizeTween = Tween<Size>;

inline Animatable<double> CurveTween(Curve curve) {
  return Animatable<double>([curve](double t) { return curve.transform(t); });
}

template <class T>
struct TweenSequenceItem {
  Animatable<T> tween;
  double weight = 1;
};

// Runs its items one after another; each takes a share of 0..1 in proportion to its weight.
template <class T>
class TweenSequence {
public:
  explicit TweenSequence(std::vector<TweenSequenceItem<T>> items) : _items(std::move(items)) {
    for (auto& item : _items) _total += item.weight;
    if (_items.empty() || !(_total > 0)) throw std::invalid_argument("a tween sequence needs items with weight");
  }
  T transform(double t) const {
    double start = 0;
    for (size_t i = 0; i < _items.size(); ++i) {
      double end = start + _items[i].weight / _total;
      if (t < end || i + 1 == _items.size()) {
        double span = end - start;
        return _items[i].tween.transform(span > 0 ? std::clamp((t - start) / span, 0.0, 1.0) : 1.0);
      }
      start = end;
    }
    return _items.back().tween.transform(1);
  }
  T evaluate(const Animation<double>& animation) const { return transform(animation.value()); }
  operator Animatable<T>() const {
    TweenSequence self = *this;
    return Animatable<T>([self](double t) { return self.transform(t); });
  }

private:
  std::vector<TweenSequenceItem<T>> _items;
  double _total = 0;
};

// An animation of T driven by a parent animation through an animatable.
template <class T>
class AnimatedValue final : public DerivedAnimation<T> {
public:
  AnimatedValue(const Animation<double>& parent, Animatable<T> animatable)
      : DerivedAnimation<T>(parent), _animatable(std::move(animatable)) {}
  T value() const override { return _animatable.evaluate(this->parent()); }

private:
  Animatable<T> _animatable;
};

}  // namespace ui
