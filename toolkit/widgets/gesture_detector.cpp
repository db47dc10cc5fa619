#include "toolkit/widgets/gesture_detector.h"

#include "toolkit/widgets/pointer_widgets.h"

namespace ui {

namespace {

class RawGestureDetectorState : public State<RawGestureDetectorWidget> {
  std::map<std::type_index, std::unique_ptr<GestureRecognizer>> _recognizers;

  void initState() override { sync(); }
  void didUpdateWidget(const RawGestureDetectorWidget&) override { sync(); }
  void dispose() override { _recognizers.clear(); }

  void sync() {
    auto& gestures = widget().props.gestures;
    std::erase_if(_recognizers, [&](const auto& r) { return !gestures.contains(r.first); });
    for (auto& [type, factory] : gestures) {
      auto& slot = _recognizers[type];
      if (!slot) slot = factory.create();
      if (factory.configure) factory.configure(*slot);
    }
  }

  WidgetRef build(BuildContext&) override {
    auto& p = widget().props;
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

WidgetRef GestureDetectorWidget::build(BuildContext&) const {
  const auto& p = props;
  std::map<std::type_index, GestureRecognizerFactory> gestures;
  if (p.onTapDown || p.onTapUp || p.onTap || p.onTapCancel || p.onSecondaryTapDown || p.onSecondaryTapUp ||
      p.onSecondaryTap || p.onSecondaryTapCancel || p.onTertiaryTapDown || p.onTertiaryTapUp) {
    gestures.insert(gestureFactory<TapGestureRecognizer>([p](TapGestureRecognizer& r) {
      r.onTapDown = p.onTapDown;
      r.onTapUp = p.onTapUp;
      r.onTap = p.onTap;
      r.onTapCancel = p.onTapCancel;
      r.onSecondaryTapDown = p.onSecondaryTapDown;
      r.onSecondaryTapUp = p.onSecondaryTapUp;
      r.onSecondaryTap = p.onSecondaryTap;
      r.onSecondaryTapCancel = p.onSecondaryTapCancel;
      r.onTertiaryTapDown = p.onTertiaryTapDown;
      r.onTertiaryTapUp = p.onTertiaryTapUp;
    }));
  }
  if (p.onDoubleTapDown || p.onDoubleTap || p.onDoubleTapCancel) {
    gestures.insert(gestureFactory<DoubleTapGestureRecognizer>([p](DoubleTapGestureRecognizer& r) {
      r.onDoubleTapDown = p.onDoubleTapDown;
      r.onDoubleTap = p.onDoubleTap;
      r.onDoubleTapCancel = p.onDoubleTapCancel;
    }));
  }
  if (p.onLongPressStart || p.onLongPress || p.onLongPressMoveUpdate || p.onLongPressEnd || p.onLongPressUp ||
      p.onLongPressCancel) {
    gestures.insert(gestureFactory<LongPressGestureRecognizer>([p](LongPressGestureRecognizer& r) {
      r.onLongPressStart = p.onLongPressStart;
      r.onLongPress = p.onLongPress;
      r.onLongPressMoveUpdate = p.onLongPressMoveUpdate;
      r.onLongPressEnd = p.onLongPressEnd;
      r.onLongPressUp = p.onLongPressUp;
      r.onLongPressCancel = p.onLongPressCancel;
    }));
  }
  auto drag = [dsb = p.dragStartBehavior](DragGestureRecognizer& r, auto down, auto start, auto update, auto end, auto cancel) {
    r.onDown = down;
    r.onStart = start;
    r.onUpdate = update;
    r.onEnd = end;
    r.onCancel = cancel;
    r.dragStartBehavior = dsb;
  };
  if (p.onVerticalDragDown || p.onVerticalDragStart || p.onVerticalDragUpdate || p.onVerticalDragEnd ||
      p.onVerticalDragCancel) {
    gestures.insert(gestureFactory<VerticalDragGestureRecognizer>([p, drag](VerticalDragGestureRecognizer& r) {
      drag(r, p.onVerticalDragDown, p.onVerticalDragStart, p.onVerticalDragUpdate, p.onVerticalDragEnd,
           p.onVerticalDragCancel);
    }));
  }
  if (p.onHorizontalDragDown || p.onHorizontalDragStart || p.onHorizontalDragUpdate || p.onHorizontalDragEnd ||
      p.onHorizontalDragCancel) {
    gestures.insert(gestureFactory<HorizontalDragGestureRecognizer>([p, drag](HorizontalDragGestureRecognizer& r) {
      drag(r, p.onHorizontalDragDown, p.onHorizontalDragStart, p.onHorizontalDragUpdate, p.onHorizontalDragEnd,
           p.onHorizontalDragCancel);
    }));
  }
  if (p.onPanDown || p.onPanStart || p.onPanUpdate || p.onPanEnd || p.onPanCancel) {
    gestures.insert(gestureFactory<PanGestureRecognizer>([p, drag](PanGestureRecognizer& r) {
      drag(r, p.onPanDown, p.onPanStart, p.onPanUpdate, p.onPanEnd, p.onPanCancel);
    }));
  }
  if (p.onScaleStart || p.onScaleUpdate || p.onScaleEnd) {
    gestures.insert(gestureFactory<ScaleGestureRecognizer>([p](ScaleGestureRecognizer& r) {
      r.onStart = p.onScaleStart;
      r.onUpdate = p.onScaleUpdate;
      r.onEnd = p.onScaleEnd;
    }));
  }
  return RawGestureDetector({.gestures = std::move(gestures), .behavior = p.behavior, .child = p.child});
}

WidgetRef GestureDetector(GestureDetectorProps props) { return make<GestureDetectorWidget>(std::move(props)); }

}  // namespace ui
