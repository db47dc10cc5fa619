// The result of a hit test: the targets under a point, deepest first, each with the transform
// from window coordinates to its own. Pointer routing (gestures) consumes it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/painting/matrix4.h"

namespace ui {

struct HitTestEntry;
struct PointerEvent;

// Anything a hit test can find; pointer events are delivered to targets.
class HitTestTarget {
public:
  HitTestTarget() = default;
  HitTestTarget(const HitTestTarget&) = delete;
  HitTestTarget& operator=(const HitTestTarget&) = delete;
  virtual ~HitTestTarget() = default;
  // `event` is already transformed into this target's coordinates.
  virtual void handleEvent(const PointerEvent& event, const HitTestEntry& entry) {
    (void)event, (void)entry;
  }
  // Expires with the target, so that a kept hit test never reaches a destroyed one.
  std::weak_ptr<const void> aliveToken() const { return _alive; }

private:
  std::shared_ptr<const int> _alive = std::make_shared<const int>(0);
};

struct HitTestEntry {
  HitTestTarget* target;
  Matrix4 transform;  // window -> target's local coordinates
  std::weak_ptr<const void> alive = {};
  bool isAlive() const { return !alive.expired(); }
};

class HitTestResult {
public:
  const std::vector<HitTestEntry>& path() const { return _path; }
  void add(HitTestTarget* target) { _path.push_back({target, currentTransform(), target->aliveToken()}); }

  // Tests a child whose origin sits at `offset` in the current coordinates; `hitTest` gets the
  // position in the child's coordinates.
  bool addWithPaintOffset(Offset offset, Offset position, const std::function<bool(HitTestResult&, Offset)>& hitTest);
  // Same for a child painted through `paintTransform` (child -> parent); a singular transform hits nothing.
  bool addWithPaintTransform(const Matrix4& paintTransform, Offset position,
                             const std::function<bool(HitTestResult&, Offset)>& hitTest);

  void pushTransform(const Matrix4& parentToChild) { _transforms.push_back(parentToChild * currentTransform()); }
  void popTransform() { _transforms.pop_back(); }

private:
  Matrix4 currentTransform() const { return _transforms.empty() ? Matrix4() : _transforms.back(); }
  std::vector<HitTestEntry> _path;
  std::vector<Matrix4> _transforms;
};

}  // namespace ui
