/*
 * Runs a child's hit test with the matching transform pushed, so that targets added inside record
 * their own window-to-local mapping.
 */
#include "toolkit/gestures/hit_test.h"

namespace ui {

bool HitTestResult::addWithPaintOffset(Offset offset, Offset position,
                                       const std::function<bool(HitTestResult&, Offset)>& hitTest) {
  // Parent to child is the negative offset: with a child at (10, 20), (15, 25) becomes (5, 5).
  pushTransform(Matrix4::translation(-offset.dx, -offset.dy));
  bool hit = hitTest(*this, position - offset);
  popTransform();
  return hit;
}

bool HitTestResult::addWithPaintTransform(const Matrix4& paintTransform, Offset position,
                                          const std::function<bool(HitTestResult&, Offset)>& hitTest) {
  auto inverse = paintTransform.inverted();
  if (!inverse) return false;
  pushTransform(*inverse);
  bool hit = hitTest(*this, inverse->transformPoint(position));
  popTransform();
  return hit;
}

}  // namespace ui
