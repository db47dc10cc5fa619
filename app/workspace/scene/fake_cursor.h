// The scene player's visible cursor: an arrow at the synthetic pointer and a fading ring where it
// clicked. It covers the window, repaints every frame and never takes the pointer.
#pragma once

#include <vector>

#include "app/workspace/scene/scene_pointer.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/clip.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// A ring as it shows `age` after its click; none once it is older than its life (or not yet born).
struct RingLook {
  double radius;
  ui::Color color;
};
std::optional<RingLook> ringLook(ui::Duration age);

class FakeCursor final : public ui::StatefulWidget {
public:
  explicit FakeCursor(ScenePointer& pointer) : pointer(pointer) {}
  ScenePointer& pointer;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class CursorPainter final : public ui::CustomPainter {
public:
  struct Frame {
    Offset position;
    bool pressed = false;
    std::vector<SceneRing> rings;
    ui::Duration now{0};
  };
  CursorPainter(ui::Listenable& repaint, std::function<Frame()> frame)
      : CustomPainter(&repaint), _frame(std::move(frame)) {}
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter&) const override { return true; }
  std::optional<bool> hitTest(Offset) const override { return false; }

private:
  std::function<Frame()> _frame;
};

}  // namespace vellora
