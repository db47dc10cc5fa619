/*
 * Turns gesture callbacks into recognisers and feeds them pointers. GestureDetectorWidget groups
 * its callbacks by recogniser type and hands the resulting factories to a RawGestureDetector,
 * whose state owns the live recognisers. On each new configuration that state matches factories to
 * recognisers by type, so an unfinished gesture can carry on across a rebuild. A Listener around
 * the child then offers each pointer that goes down to all the recognisers held.
 */
#include "toolkit/widgets/gesture_detector.h"

#include "toolkit/widgets/pointer_widgets.h"

namespace ui {

namespace {

class RawGestureDetectorState : public State<RawGestureDetectorWidget> {
  // Keyed by the factory map's type, so there is at most one recogniser of each type.
  std::map<std::type_index, std::unique_ptr<GestureRecognizer>> _recognizers;

  void initState() override { sync(); }
  void didUpdateWidget(const RawGestureDetectorWidget&) override { sync(); }
  // Destroys the recognisers now, even if something still keeps the state object itself alive.
  void dispose() override { _recognizers.clear(); }

  // Brings the recognisers in line with the widget. With tap and scale held and tap and long press
  // wanted, scale is destroyed, tap is kept and long press is created.
  void sync() {
    auto& gestures = widget().props.gestures;
    std::erase_if(_recognizers, [&](const auto& r) { return !gestures.contains(r.first); });
    for (auto& [type, factory] : gestures) {
      // Indexing inserts a null slot for a new type, which is how a new recogniser is told from a
      // kept one.
      auto& slot = _recognizers[type];
      if (!slot) slot = factory.create();
      // Kept recognisers are configured again too; otherwise they would go on calling the previous
      // widget's callbacks.
      if (factory.configure) factory.configure(*slot);
    }
  }

  WidgetRef build(BuildContext&) override {
    auto& p = widget().props;
    // An explicit behaviour wins. A detector without a child has nothing to defer to, so it falls
    // back to translucent.
    HitTestBehavior behavior = p.behavior.value_or(p.child ? HitTestBehavior::deferToChild : HitTestBehavior::translucent);
    return Listener({
        .onPointerDown = [this](const PointerEvent& e) {
          for (auto& [type, r] : _recognizers) r->addPointer(e);
        },
        .onPointerPanZoomStart = [this](const PointerEvent& e) {
          for (auto& [type, r] : _recognizers) r->addPointerPanZoom(e);
        },
        .behavior = behavior,
        .child = p.child,
    });
  }
};

}  // namespace

std::unique_ptr<StateBase> RawGestureDetectorWidget::createState() const {
  return std::make_unique<RawGestureDetectorState>();
}
WidgetRef RawGestureDetector(RawGestureDetectorProps props) { return make<RawGestureDetectorWidget>(std::move(props)); }

namespace {

// One of the detector's settings and the recogniser's field it goes to.
template <class F, class R>
struct Link {
  // Both members must have the same type F, so linking a callback to a field with another
  // signature does not compile.
  F GestureDetectorProps::*from;
  F R::*to;
};

// Chosen for callback links; the overload below serves the one link that is not a callback.
template <class T>
bool isSet(const std::function<T>& callback) {
  return static_cast<bool>(callback);
}
bool isSet(DragStartBehavior) { return false; }  // a setting, not a reason for a recogniser

using Gestures = std::map<std::type_index, GestureRecognizerFactory>;

// Adds a recogniser of type R when any of the linked callbacks is set, and copies every link.
template <class R, class... L>
void addRecognizer(Gestures& gestures, const GestureDetectorProps& p, L... links) {
  // With only onPanEnd set, the pan links give true and the vertical drag links give false,
  // although both include dragStartBehavior; only a pan recogniser is added.
  if (!(isSet(p.*(links.from)) || ...)) return;
  // The props are copied into the function, which therefore does not depend on the widget's
  // lifetime. Unset callbacks are copied as well: if a rebuild drops onTap but keeps onTapDown,
  // the kept recogniser's onTap becomes empty.
  gestures.insert(gestureFactory<R>([p, links...](R& r) { ((r.*(links.to) = p.*(links.from)), ...); }));
}

}  // namespace

WidgetRef GestureDetectorWidget::build(BuildContext&) const {
  using P = GestureDetectorProps;
  using Tap = TapGestureRecognizer;
  using DoubleTap = DoubleTapGestureRecognizer;
  using LongPress = LongPressGestureRecognizer;
  using Drag = DragGestureRecognizer;
  using Scale = ScaleGestureRecognizer;
  const auto& p = props;
  Gestures gestures;
  // Primary, secondary and tertiary taps share one recogniser, so any one of these callbacks
  // brings it in for all three.
  addRecognizer<Tap>(gestures, p, Link{&P::onTapDown, &Tap::onTapDown}, Link{&P::onTapUp, &Tap::onTapUp},
                     Link{&P::onTap, &Tap::onTap}, Link{&P::onTapCancel, &Tap::onTapCancel},
                     Link{&P::onSecondaryTapDown, &Tap::onSecondaryTapDown},
                     Link{&P::onSecondaryTapUp, &Tap::onSecondaryTapUp}, Link{&P::onSecondaryTap, &Tap::onSecondaryTap},
                     Link{&P::onSecondaryTapCancel, &Tap::onSecondaryTapCancel},
                     Link{&P::onTertiaryTapDown, &Tap::onTertiaryTapDown},
                     Link{&P::onTertiaryTapUp, &Tap::onTertiaryTapUp});
  addRecognizer<DoubleTap>(gestures, p, Link{&P::onDoubleTapDown, &DoubleTap::onDoubleTapDown},
                           Link{&P::onDoubleTap, &DoubleTap::onDoubleTap},
                           Link{&P::onDoubleTapCancel, &DoubleTap::onDoubleTapCancel});
  addRecognizer<LongPress>(gestures, p, Link{&P::onLongPressStart, &LongPress::onLongPressStart},
                           Link{&P::onLongPress, &LongPress::onLongPress},
                           Link{&P::onLongPressMoveUpdate, &LongPress::onLongPressMoveUpdate},
                           Link{&P::onLongPressEnd, &LongPress::onLongPressEnd},
                           Link{&P::onLongPressUp, &LongPress::onLongPressUp},
                           Link{&P::onLongPressCancel, &LongPress::onLongPressCancel});
  // The three drag kinds link to the same base class fields but are keyed by their own types, so
  // they can exist side by side, each with its own callbacks.
  addRecognizer<VerticalDragGestureRecognizer>(
      gestures, p, Link{&P::onVerticalDragDown, &Drag::onDown}, Link{&P::onVerticalDragStart, &Drag::onStart},
      Link{&P::onVerticalDragUpdate, &Drag::onUpdate}, Link{&P::onVerticalDragEnd, &Drag::onEnd},
      Link{&P::onVerticalDragCancel, &Drag::onCancel}, Link{&P::dragStartBehavior, &Drag::dragStartBehavior});
  addRecognizer<HorizontalDragGestureRecognizer>(
      gestures, p, Link{&P::onHorizontalDragDown, &Drag::onDown}, Link{&P::onHorizontalDragStart, &Drag::onStart},
      Link{&P::onHorizontalDragUpdate, &Drag::onUpdate}, Link{&P::onHorizontalDragEnd, &Drag::onEnd},
      Link{&P::onHorizontalDragCancel, &Drag::onCancel}, Link{&P::dragStartBehavior, &Drag::dragStartBehavior});
  addRecognizer<PanGestureRecognizer>(
      gestures, p, Link{&P::onPanDown, &Drag::onDown}, Link{&P::onPanStart, &Drag::onStart},
      Link{&P::onPanUpdate, &Drag::onUpdate}, Link{&P::onPanEnd, &Drag::onEnd}, Link{&P::onPanCancel, &Drag::onCancel},
      Link{&P::dragStartBehavior, &Drag::dragStartBehavior});
  addRecognizer<Scale>(gestures, p, Link{&P::onScaleStart, &Scale::onStart}, Link{&P::onScaleUpdate, &Scale::onUpdate},
                       Link{&P::onScaleEnd, &Scale::onEnd});
  // The behaviour goes on unresolved, leaving the default to the raw detector's state. With no
  // callbacks set the map is empty, and the child is still wrapped.
  return RawGestureDetector({.gestures = std::move(gestures), .behavior = p.behavior, .child = p.child});
}

WidgetRef GestureDetector(GestureDetectorProps props) { return make<GestureDetectorWidget>(std::move(props)); }

}  // namespace ui
