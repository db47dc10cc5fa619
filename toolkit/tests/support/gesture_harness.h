// A window without widgets for gesture tests: an instance on a virtual clock with a gesture
// binding, rectangles as hit-test targets, and raw pointer input at the clock's time.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/base/instance.h"
#include "toolkit/gestures/binding.h"

namespace ui::test {

class GestureHarness {
public:
  // A rectangle that records what reaches it; its local origin is its top left corner.
  struct Target : HitTestTarget {
    Rect rect;
    std::vector<PointerEvent> events;
    std::function<void(const PointerEvent&)> onEvent;
    void handleEvent(const PointerEvent& event, const HitTestEntry&) override {
      events.push_back(event);
      if (onEvent) onEvent(event);
    }
  };

  GestureHarness() : _instance(std::make_shared<VirtualClock>(), "gestures"), _scope(_instance), _binding(&_instance) {
    _binding.hitTestInView = [this](HitTestResult& result, Offset p) {
      for (auto it = _targets.rbegin(); it != _targets.rend(); ++it) {
        auto& t = **it;
        if (!t.rect.contains(p)) continue;
        result.pushTransform(Matrix4::translation(-t.rect.left, -t.rect.top));
        result.add(&t);
        result.popTransform();
      }
    };
  }

  GestureBinding& binding() { return _binding; }
  EventLoop& loop() { return _instance.loop(); }

  // Later targets lie above earlier ones; rectangles are left, top, right, bottom. Pointer-downs on it go to `onDown` (a recogniser's addPointer).
  Target& addTarget(Rect rect, std::function<void(const PointerEvent&)> onDown = nullptr) {
    auto target = std::make_unique<Target>();
    target->rect = rect;
    if (onDown) {
      target->onEvent = [onDown](const PointerEvent& e) {
        if (e.isDown() || e.type == PointerEventType::panZoomStart) onDown(e);
      };
    }
    _targets.push_back(std::move(target));
    return *_targets.back();
  }
  void removeTarget(Target& target) {
    std::erase_if(_targets, [&](const auto& t) { return t.get() == &target; });
  }

  void send(PointerChange change, Offset p, PointerDeviceKind kind = PointerDeviceKind::mouse,
            int buttons = kPrimaryButton, int device = 0) {
    PointerData d;
    d.change = change;
    d.kind = kind;
    d.device = device;
    d.x = p.dx;
    d.y = p.dy;
    d.buttons = buttons;
    d.timeStamp = loop().now();
    _binding.handlePointerData(d);
    loop().runUntilIdle();
  }
  void down(Offset p, PointerDeviceKind kind = PointerDeviceKind::mouse, int buttons = kPrimaryButton, int device = 0) {
    send(PointerChange::down, p, kind, buttons, device);
  }
  void move(Offset p, PointerDeviceKind kind = PointerDeviceKind::mouse, int buttons = kPrimaryButton, int device = 0) {
    send(PointerChange::move, p, kind, buttons, device);
  }
  void up(Offset p, PointerDeviceKind kind = PointerDeviceKind::mouse, int device = 0) {
    send(PointerChange::up, p, kind, 0, device);
  }
  void tap(Offset p, PointerDeviceKind kind = PointerDeviceKind::mouse, int buttons = kPrimaryButton) {
    down(p, kind, buttons);
    up(p, kind);
  }
  void advance(Duration d) {
    loop().advance(d);
    loop().runUntilIdle();
  }

private:
  Instance _instance;
  Instance::Scope _scope;
  GestureBinding _binding;
  std::vector<std::unique_ptr<Target>> _targets;
};

}  // namespace ui::test
