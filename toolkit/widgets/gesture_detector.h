// Gesture widgets: RawGestureDetector keeps a set of recognisers (made by factories, kept across
// rebuilds by type) and feeds them the pointers that go down on its child; GestureDetector makes
// the standard ones from its callbacks.
#pragma once

#include <map>
#include <typeindex>

#include "toolkit/gestures/double_tap.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/gestures/scale.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/framework.h"

namespace ui {

// How to make one recogniser and how to bring it up to date. The two are separate because making
// happens once per recogniser, while configuring is repeated on each widget update.
struct GestureRecognizerFactory {
  // Called only when the state holds no recogniser for this type. It must be set and return a
  // non-null object, which the state then owns.
  std::function<std::unique_ptr<GestureRecognizer>()> create;
  // May be empty. It runs on new and reused recognisers alike, so it should also reset fields that
  // are no longer wanted; what it leaves alone keeps its earlier value.
  std::function<void(GestureRecognizer&)> configure;
};

// Makes a factory for recognisers of type T configured by `configure`.
template <class T>
std::pair<const std::type_index, GestureRecognizerFactory> gestureFactory(std::function<void(T&)> configure) {
  // The key, the object made and the cast all use the same T, which is what makes the unchecked
  // static_cast valid. A factory written by hand must keep the same match. `configure` must not be
  // empty: the wrapper around it always counts as set, so calling it would throw
  // std::bad_function_call.
  return {std::type_index(typeid(T)),
          {[] { return std::make_unique<T>(); },
           [configure](GestureRecognizer& r) { configure(static_cast<T&>(r)); }}};
}

struct RawGestureDetectorProps {
  // The key decides identity across rebuilds: the same key keeps its recogniser even when the
  // factory functions are new.
  std::map<std::type_index, GestureRecognizerFactory> gestures;
  std::optional<HitTestBehavior> behavior;  // defers to the child when there is one, else translucent
  WidgetRef child;
  Key key;
};

class RawGestureDetectorWidget final : public StatefulWidget {
public:
  // The base class is initialised first, so the key is copied out before the props are moved.
  explicit RawGestureDetectorWidget(RawGestureDetectorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const RawGestureDetectorProps props;
  std::unique_ptr<StateBase> createState() const override;
};
WidgetRef RawGestureDetector(RawGestureDetectorProps props);

struct GestureDetectorProps {
  // Setting any callback from here to onTertiaryTapUp creates the single tap recogniser.
  std::function<void(const TapDownDetails&)> onTapDown;
  std::function<void(const TapUpDetails&)> onTapUp;
  std::function<void()> onTap;
  std::function<void()> onTapCancel;
  std::function<void(const TapDownDetails&)> onSecondaryTapDown;
  std::function<void(const TapUpDetails&)> onSecondaryTapUp;
  std::function<void()> onSecondaryTap;
  std::function<void()> onSecondaryTapCancel;
  std::function<void(const TapDownDetails&)> onTertiaryTapDown;
  std::function<void(const TapUpDetails&)> onTertiaryTapUp;
  // The three double tap callbacks have a recogniser of their own, separate from the tap one.
  std::function<void(const TapDownDetails&)> onDoubleTapDown;
  std::function<void()> onDoubleTap;
  std::function<void()> onDoubleTapCancel;
  // Any of the six long press callbacks creates the long press recogniser.
  std::function<void(const LongPressStartDetails&)> onLongPressStart;
  std::function<void()> onLongPress;
  std::function<void(const LongPressMoveUpdateDetails&)> onLongPressMoveUpdate;
  std::function<void(const LongPressEndDetails&)> onLongPressEnd;
  std::function<void()> onLongPressUp;
  std::function<void()> onLongPressCancel;
  // Vertical, horizontal and pan callbacks each lead to a separate drag recogniser, made only if
  // one of its own five is set.
  std::function<void(const DragDownDetails&)> onVerticalDragDown;
  std::function<void(const DragStartDetails&)> onVerticalDragStart;
  std::function<void(const DragUpdateDetails&)> onVerticalDragUpdate;
  std::function<void(const DragEndDetails&)> onVerticalDragEnd;
  std::function<void()> onVerticalDragCancel;
  std::function<void(const DragDownDetails&)> onHorizontalDragDown;
  std::function<void(const DragStartDetails&)> onHorizontalDragStart;
  std::function<void(const DragUpdateDetails&)> onHorizontalDragUpdate;
  std::function<void(const DragEndDetails&)> onHorizontalDragEnd;
  std::function<void()> onHorizontalDragCancel;
  std::function<void(const DragDownDetails&)> onPanDown;
  std::function<void(const DragStartDetails&)> onPanStart;
  std::function<void(const DragUpdateDetails&)> onPanUpdate;
  std::function<void(const DragEndDetails&)> onPanEnd;
  std::function<void()> onPanCancel;
  // Scale takes no dragStartBehavior; just these three callbacks are linked.
  std::function<void(const ScaleStartDetails&)> onScaleStart;
  std::function<void(const ScaleUpdateDetails&)> onScaleUpdate;
  std::function<void(const ScaleEndDetails&)> onScaleEnd;
  std::optional<HitTestBehavior> behavior;
  // Copied to each drag recogniser that is made; it does not cause one to be made.
  DragStartBehavior dragStartBehavior = DragStartBehavior::start;
  WidgetRef child;
  Key key;
};

// Holds no gesture state: its build makes new factories each time, and the recognisers live in the
// raw detector's state below it.
class GestureDetectorWidget final : public StatelessWidget {
public:
  explicit GestureDetectorWidget(GestureDetectorProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const GestureDetectorProps props;
  WidgetRef build(BuildContext& context) const override;
};
WidgetRef GestureDetector(GestureDetectorProps props);

}  // namespace ui
