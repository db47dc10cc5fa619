// Where a scrollable view is: its offset, the range it may take and the size of its window onto
// the content; a controller reaches the positions of the views it is given to.
#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/widgets/inherited.h"

namespace ui {

class ScrollPosition : public ChangeNotifier {
public:
  ScrollPosition(double initialPixels = 0) : _pixels(initialPixels) {}
  ~ScrollPosition() override;

  double pixels() const { return _pixels; }
  double minScrollExtent() const { return _min; }
  double maxScrollExtent() const { return _max; }
  double viewportDimension() const { return _viewport; }
  bool hasContentDimensions() const { return _hasDimensions; }
  double extentBefore() const { return std::max(0.0, _pixels - _min); }
  double extentAfter() const { return std::max(0.0, _max - _pixels); }

  // Clamped to the range (clamping physics); notifies when it moves. Stops an animation.
  void jumpTo(double pixels);
  // Completes when the target is reached (or at once when already there or animations are off).
  Future<void> animateTo(double pixels, Duration duration, Curve curve = Curves::ease);
  // Animates by `delta` from where a running animation is headed (else from the offset), so that
  // steps given in quick succession add up to exactly their sum.
  Future<void> animateBy(double delta, Duration duration, Curve curve = Curves::ease);
  bool animating() const { return _animating; }
  // Moves by a wheel or touchpad delta, clamped; returns how far it moved.
  double pointerScroll(double delta);
  // Sets the offset and notifies, unclamped (restoring, programmatic layouts).
  void setPixels(double pixels);
  // Sets the offset without telling anyone (during layout).
  void correctPixels(double pixels) { _pixels = pixels; }

  // From the viewport's layout; keeps the offset in range when the content shrinks.
  void applyDimensions(double viewport, double minExtent, double maxExtent);
  void setVsync(FrameScheduler* vsync) { _vsync = vsync; }
  // A scroll that listeners hear of as one, from its start to its end: a touchpad gesture from its
  // first to its last contact, an animation; a jump outside one is one of its own. Nested calls
  // count; the start is told with the first move, the end only after a start.
  void beginActivity();
  void endActivity();
  bool scrolling() const { return _started; }

  // Called with the change of every move (for scroll notifications).
  std::function<void(double delta)> onScrolled;
  std::function<void()> onScrollStart;
  std::function<void()> onScrollEnd;
  std::function<void()> onDimensionsChanged;

private:
  void moveTo(double pixels);
  void endAnimation();
  int _activities = 0;
  bool _started = false;
  bool _animating = false;
  double _animationTarget = 0;
  double _pixels;
  double _min = 0, _max = 0, _viewport = 0;
  bool _hasDimensions = false;
  FrameScheduler* _vsync = nullptr;
  std::unique_ptr<AnimationController> _animation;
};

class ScrollController : public ChangeNotifier {
public:
  explicit ScrollController(double initialScrollOffset = 0) : initialScrollOffset(initialScrollOffset) {}
  ~ScrollController() override;
  const double initialScrollOffset;

  bool hasClients() const { return !_positions.empty(); }
  // The only attached position; StateError with none or several.
  ScrollPosition& position() const;
  double offset() const { return position().pixels(); }
  void jumpTo(double pixels);
  Future<void> animateTo(double pixels, Duration duration, Curve curve = Curves::ease);

  void attach(ScrollPosition& position);
  void detach(ScrollPosition& position);

private:
  std::vector<ScrollPosition*> _positions;
};

struct ScrollMetrics {
  double pixels = 0, minScrollExtent = 0, maxScrollExtent = 0, viewportDimension = 0;
  Axis axis = Axis::vertical;
};

// Sent up the tree by a scrollable; depth counts scrollables between sender and listener.
class ScrollNotification : public Notification {
public:
  explicit ScrollNotification(ScrollMetrics metrics) : metrics(metrics) {}
  ScrollMetrics metrics;
  mutable int depth = 0;
};
class ScrollUpdateNotification final : public ScrollNotification {
public:
  ScrollUpdateNotification(ScrollMetrics metrics, double scrollDelta) : ScrollNotification(metrics), scrollDelta(scrollDelta) {}
  double scrollDelta;
};
// A user's scroll went past an edge: `overscroll` is the part of its delta the position could not
// take (negative before the start, positive beyond the end). Sent after whatever part it took.
class OverscrollNotification final : public ScrollNotification {
public:
  OverscrollNotification(ScrollMetrics metrics, double overscroll) : ScrollNotification(metrics), overscroll(overscroll) {}
  double overscroll;
};
// The content or viewport size changed without a scroll.
class ScrollMetricsNotification final : public ScrollNotification {
public:
  using ScrollNotification::ScrollNotification;
};
// A scroll began (before its first update) or ended (after its last); see ScrollPosition.
class ScrollStartNotification final : public ScrollNotification {
public:
  using ScrollNotification::ScrollNotification;
};
class ScrollEndNotification final : public ScrollNotification {
public:
  using ScrollNotification::ScrollNotification;
};

// Keeps what views store (scroll offsets, a list's position, a selection) across their
// re-creation in the same place. Values of any type; reading one as another type gives nothing.
class PageStorageBucket {
public:
  void write(const std::string& identifier, std::any value) { _values[identifier] = std::move(value); }
  template <class T = double>
  std::optional<T> read(const std::string& identifier) const {
    auto it = _values.find(identifier);
    if (it == _values.end()) return std::nullopt;
    const T* value = std::any_cast<T>(&it->second);
    return value ? std::optional<T>(*value) : std::nullopt;
  }
  void remove(const std::string& identifier) { _values.erase(identifier); }

private:
  std::map<std::string, std::any> _values;
};

class PageStorage final : public InheritedWidget {
public:
  PageStorage(PageStorageBucket* bucket, WidgetRef child) : InheritedWidget(std::move(child)), bucket(bucket) {}
  PageStorageBucket* const bucket;  // must outlive the widget
  // The nearest bucket above `context`, or null.
  static PageStorageBucket* maybeOf(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const PageStorage&>(old).bucket != bucket;
  }
};

}  // namespace ui
