// Turns raw presses over a text block in editing into selection gestures: taps that never lose to
// the handlers around them, its own double-tap detection (a second press within 300 ms and 100
// pixels of the last release), long presses for touch only, and mouse drags whose updates arrive
// at most every 50 ms, always the newest, with the pending one delivered on release.
#pragma once

#include <functional>
#include <optional>

#include "toolkit/gestures/drag_details.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct TextSelectionGestureDetectorProps {
  std::function<void(const ui::TapDownDetails&)> onTapDown;
  std::function<void(const ui::TapUpDetails&)> onSingleTapUp;
  std::function<void()> onSingleTapCancel;
  std::function<void(const ui::TapDownDetails&)> onDoubleTapDown;
  std::function<void(const ui::LongPressStartDetails&)> onSingleLongTapStart;
  std::function<void(const ui::LongPressMoveUpdateDetails&)> onSingleLongTapMoveUpdate;
  std::function<void(const ui::LongPressEndDetails&)> onSingleLongTapEnd;
  std::function<void(const ui::DragStartDetails&)> onDragSelectionStart;
  // The drag's start and its newest position.
  std::function<void(const ui::DragStartDetails&, const ui::DragUpdateDetails&)> onDragSelectionUpdate;
  ui::HitTestBehavior behavior = ui::HitTestBehavior::translucent;
  ui::WidgetRef child;
  ui::Key key;
};

class TextSelectionGestureDetector final : public ui::StatefulWidget {
public:
  static constexpr ui::Duration kDoubleTapTimeout = std::chrono::milliseconds(300);
  static constexpr double kDoubleTapSlop = 100;
  static constexpr ui::Duration kDragThrottle = std::chrono::milliseconds(50);

  explicit TextSelectionGestureDetector(TextSelectionGestureDetectorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const TextSelectionGestureDetectorProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
