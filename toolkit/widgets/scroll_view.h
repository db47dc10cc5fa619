// Scrollable views: one child in a clipped window (SingleChildScrollView), lazy lists and grids
// that build only the items in view plus a cache margin, and pages that move only by program.
#pragma once

#include "toolkit/base/subscription.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/lazy_list.h"
#include "toolkit/widgets/scroll_physics.h"
#include "toolkit/widgets/scroll_position.h"

namespace ui {

// Shows its only child, as long as it wants along the scroll axis, shifted by the position's
// offset. (Lists and grids use the lazy viewport of lazy_list.h.)
// A repaint boundary: scrolling repaints only its clip around the content's layer, which moves,
// and the frame shifts the pixels shown instead of drawing them again.
class RenderScrollViewport : public RenderBox {
public:
  RenderScrollViewport() { setIsRepaintBoundary(true); }
  struct Config {
    Axis axis = Axis::vertical;
    bool operator==(const Config&) const = default;
  };
  void setConfig(const Config& config);
  void setPosition(ScrollPosition* position);
  ScrollPosition* position() const { return _position; }
  // The offset that puts `target` (a descendant) at `alignment` (0 leading edge, 1 trailing) of
  // the viewport; not clamped to the scroll range.
  double getOffsetToReveal(const RenderObject& target, double alignment) const;
  bool hitTest(HitTestResult& result, Offset position) override;
  void paint(PaintingContext& context, Offset offset) override;

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override { return c.biggest(); }
  // Those of its child: a scroll view wrapped to its content's size shows all of it when it fits.
  double computeMinIntrinsicWidth(double height) const override;
  double computeMaxIntrinsicWidth(double height) const override;
  double computeMinIntrinsicHeight(double width) const override;
  double computeMaxIntrinsicHeight(double width) const override;

private:
  Config _config;
  ScrollPosition* _position = nullptr;
  Subscription _subscription;
  std::shared_ptr<ClipLayer> _clipLayer;
};

struct ScrollViewportProps {
  RenderScrollViewport::Config config;
  ScrollPosition* position = nullptr;
  std::vector<WidgetRef> children;
  Key key;
};
class ScrollViewportWidget final : public RenderWidget<RenderScrollViewport, ScrollViewportProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderScrollViewport& r, BuildContext&) const override {
    r.setConfig(props.config);
    r.setPosition(props.position);
  }
};

// What every scroll view shares: the position, its controller and page storage, notifications.
struct ScrollableProps {
  Axis axis = Axis::vertical;
  ScrollController* controller = nullptr;  // must outlive the view
  std::string storageId;                   // where the offset is kept in the nearest PageStorage
  bool userScrollable = true;
  // In front of the subtree's scroll behaviour's physics (ScrollConfiguration).
  std::shared_ptr<const ScrollPhysics> physics;
  // Builds the viewport for the size it will have.
  std::function<WidgetRef(BuildContext&, ScrollPosition&, Size)> viewportBuilder;
  Key key;
};
class Scrollable final : public StatefulWidget {
public:
  explicit Scrollable(ScrollableProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ScrollableProps props;
  std::unique_ptr<StateBase> createState() const override;
  // Scrolls the nearest scrollable above `context` so that its widget shows at `alignment`.
  static Future<void> ensureVisible(BuildContext& context, double alignment = 0, Duration duration = Duration{0},
                                    Curve curve = Curves::ease);
};

class ScrollableState final : public State<Scrollable> {
public:
  ScrollPosition& position() { return *_position; }

protected:
  void initState() override;
  void didUpdateWidget(const Scrollable& old) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

private:
  ScrollMetrics metrics() const;
  // A wheel notch or a touchpad pan: offered to the deepest view that can still move that way.
  void handlePointerScroll(const PointerEvent& event, double delta);
  std::unique_ptr<ScrollPosition> _position;
  std::shared_ptr<const ScrollPhysics> _physics;
  bool _metricsPending = false;
  bool _panning = false;  // a touchpad gesture is under way
};

struct SingleChildScrollViewProps {
  Axis scrollDirection = Axis::vertical;
  ScrollController* controller = nullptr;
  std::optional<EdgeInsets> padding;
  std::string storageId;
  WidgetRef child;
  Key key;
};
WidgetRef SingleChildScrollView(SingleChildScrollViewProps props);

struct ListViewProps {
  Axis scrollDirection = Axis::vertical;
  ScrollController* controller = nullptr;
  int itemCount = 0;
  // Fixed: every item this long. Unset: each item as long as it wants, measured as it comes into
  // view (unmeasured ones count as the mean of the measured, or estimatedItemExtent).
  std::optional<double> itemExtent;
  double estimatedItemExtent = 48;
  double cacheExtent = 250;  // built beyond each edge of the viewport
  std::function<WidgetRef(BuildContext&, int index)> itemBuilder;
  IndexScrollController* indexController = nullptr;  // jumps and scrolls to items by index
  std::function<void(int first, int last)> onBuiltRange;
  std::function<void(const std::vector<VisibleItem>&)> onVisibleItems;
  std::string storageId;
  Key key;
};
// Builds only the items in view plus the cache extent; scrolling builds the ones coming into view
// and drops those leaving (unless an item keeps itself alive with KeepAlive).
WidgetRef ListView(ListViewProps props);

struct GridViewProps {
  Axis scrollDirection = Axis::vertical;
  ScrollController* controller = nullptr;
  int itemCount = 0;
  double maxCrossAxisExtent = 100;  // as many columns as fit with tiles at most this wide
  double crossAxisSpacing = 0, mainAxisSpacing = 0;
  double childAspectRatio = 1;           // tile's cross length over its main length
  std::optional<double> mainAxisExtent;  // the tile's length; else from the aspect ratio
  double cacheExtent = 250;
  std::function<WidgetRef(BuildContext&, int index)> itemBuilder;
  std::function<void(int first, int last)> onBuiltRange;  // after a frame that changed the built indices
  IndexScrollController* indexController = nullptr;
  std::string storageId;
  Key key;
};
WidgetRef GridView(GridViewProps props);

struct AnchoredListProps {
  Axis scrollDirection = Axis::vertical;
  int itemCount = 0;
  // Laid out with its leading edge at `anchorAlignment` of the viewport; the items before it go
  // before. To insert n items before it without moving anything on screen, raise anchorIndex
  // and itemCount by n together.
  int anchorIndex = 0;
  double anchorAlignment = 0;
  double estimatedItemExtent = 48;
  double cacheExtent = 250;
  std::function<WidgetRef(BuildContext&, int index)> itemBuilder;
  IndexScrollController* indexController = nullptr;
  std::function<void(const std::vector<VisibleItem>&)> onVisibleItems;
  ScrollController* controller = nullptr;
  Key key;
};
// A list that grows both ways from an anchor item; offset 0 shows the anchor at its alignment.
WidgetRef AnchoredList(AnchoredListProps props);

class PageController : public ScrollController {
public:
  explicit PageController(int initialPage = 0) : ScrollController(0), initialPage(initialPage) {}
  const int initialPage;
  double page() const;
  void jumpToPage(int page);
  Future<void> animateToPage(int page, Duration duration, Curve curve = Curves::ease);
};

struct PageViewProps {
  Axis scrollDirection = Axis::horizontal;
  PageController* controller = nullptr;
  int itemCount = 0;
  std::function<WidgetRef(BuildContext&, int index)> itemBuilder;
  bool keepAlive = false;  // every page stays built once shown (a page may also wrap itself in KeepAlive)
  Key key;
};
WidgetRef PageView(PageViewProps props);

}  // namespace ui

namespace ui {

struct ScrollbarProps {
  double thickness = 6;
  double minThumbLength = 18;
  Color color = Color(0x66000000);
  WidgetRef child;  // a vertical scroll view, directly or further down
  Key key;
};
// Draws a thumb over the right edge of the scroll view below it; nothing while all content fits.
class Scrollbar final : public StatefulWidget {
public:
  explicit Scrollbar(ScrollbarProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ScrollbarProps props;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace ui
