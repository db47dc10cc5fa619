// Lazy lists and grids: a viewport that asks its element for the items it needs while it lays
// out, so that only the items in view plus a cache extent exist, whatever their lengths. Scrolling
// only lays out again; it builds the items that come into view and drops the ones that leave.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/subscription.h"
#include "toolkit/rendering/item_extents.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/widgets/scroll_position.h"

namespace ui {

// An item in view after a layout: its edges as fractions of the viewport's length along the
// axis (0 the leading edge, 1 the trailing one; beyond them when partly out of view).
struct VisibleItem {
  int index = 0;
  double leadingEdge = 0;
  double trailingEdge = 0;
  bool operator==(const VisibleItem&) const = default;
};

class RenderLazyList;

// The scroll offset of a viewport showing content at `pixels` that puts `target` (a box below it)
// at `alignment` (0 leading edge, 1 trailing) of the viewport; not clamped to the scroll range.
double offsetToReveal(const RenderBox& viewport, Axis axis, double pixels, const RenderObject& target, double alignment);

// Moves a lazy list to an item by index; attached to at most one list at a time.
class IndexScrollController {
public:
  IndexScrollController() = default;
  ~IndexScrollController();
  IndexScrollController(const IndexScrollController&) = delete;
  IndexScrollController& operator=(const IndexScrollController&) = delete;

  bool isAttached() const { return _list != nullptr; }
  // Puts item `index`'s leading edge at `alignment` of the viewport (0 leading, 0.5 middle), as
  // far as the scroll range allows. StateError when not attached.
  void jumpTo(int index, double alignment = 0);
  // Animates towards the item and lands on it exactly at the end, also when the lengths of the
  // items on the way were only estimated.
  Future<void> scrollTo(int index, double alignment = 0, Duration duration = std::chrono::milliseconds(300),
                        Curve curve = Curves::linear);
  // The items in view after the last layout, by index.
  std::vector<VisibleItem> visibleItems() const;

private:
  friend class RenderLazyList;
  RenderLazyList* _list = nullptr;
};

// The element side of a lazy list: makes the children the list asks for while it lays out.
class LazyChildManager {
public:
  virtual ~LazyChildManager() = default;
  // Makes items first..last exist (a layout may call it more than once as lengths are learnt).
  virtual void buildRange(int first, int last) = 0;
  // At the end of a layout: drops the items out of first..last that are not kept alive.
  virtual void dropOutside(int first, int last) = 0;
  virtual RenderBox* childFor(int index) const = 0;
  // After each layout: the built range and the items in view.
  virtual void didLayout(int first, int last, const std::vector<VisibleItem>& visible) = 0;
};

class LazyListParentData : public BoxParentData {
public:
  int index = 0;
  bool keepAlive = false;  // stays built (not laid out or painted) while out of range
  bool inRange = false;
};

// A repaint boundary, like every row in it: a scroll repaints the clip around the rows' layers
// and the rows that come into view, and the frame shifts the pixels of the rows still in view.
class RenderLazyList : public RenderBox {
public:
  RenderLazyList() { setIsRepaintBoundary(true); }
  struct Config {
    Axis axis = Axis::vertical;
    int itemCount = 0;
    // Every row this long. Unset: each item as long as it wants (lists), or grid tiles of the
    // aspect ratio.
    std::optional<double> itemExtent;
    double estimatedItemExtent = 48;  // what an item counts as before any item is measured
    // A grid: as many columns as fit tiles at most this wide, in rows.
    std::optional<double> maxCrossAxisExtent;
    double childAspectRatio = 1;  // a tile's cross length over its main length
    double mainAxisSpacing = 0, crossAxisSpacing = 0;
    double cacheExtent = 250;  // built beyond each edge of the viewport
    // Offset 0 puts this item's leading edge at `anchorAlignment` of the viewport; the items
    // before it lie before that point. Raising anchorIndex and itemCount together by n (n items
    // inserted at the start) keeps every item where it is on screen.
    int anchorIndex = 0;
    double anchorAlignment = 0;
    bool operator==(const Config&) const = default;
  };
  ~RenderLazyList() override;
  void setConfig(const Config& config);
  const Config& config() const { return _config; }
  void setPosition(ScrollPosition* position);
  ScrollPosition* position() const { return _position; }
  void setManager(LazyChildManager* manager) { _manager = manager; }
  void setController(IndexScrollController* controller);

  // The scroll offset that puts item `index`'s leading edge at `alignment` of the viewport, with
  // the lengths known so far.
  double offsetFor(int index, double alignment) const;
  // Puts the item there exactly at the next layout, measuring what it needs on the way.
  void jumpTo(int index, double alignment);
  // Lands exactly on the item once the position reaches `pixels` (the end of a scroll there).
  void settleAt(double pixels, int index, double alignment);
  const std::vector<VisibleItem>& visibleItems() const { return _visible; }
  double getOffsetToReveal(const RenderObject& target, double alignment) const {
    return offsetToReveal(*this, _config.axis, _position ? _position->pixels() : 0, target, alignment);
  }

  void setupParentData(RenderObject& child) override;
  bool hitTest(HitTestResult& result, Offset position) override;
  void paint(PaintingContext& context, Offset offset) override;

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override { return c.biggest(); }
  bool hitTestChildren(HitTestResult& result, Offset position) override;

private:
  struct Grid {
    int columns = 1;
    double tile = 0;  // cross length of a tile
    std::optional<double> rowExtent;
  };
  struct Target {
    int row;
    double alignment;
  };
  // The item that stays in place on screen when lengths before it change.
  struct Stick {
    int row;
    double offset;  // its leading edge relative to the anchor's, when last laid out
  };
  Grid grid(double cross) const;
  // Answers whether items came or went at the start.
  bool syncExtents(const Grid& g, int rows);
  double relative(int row) const { return _extents.offsetOf(row) - _extents.offsetOf(anchorRow()); }
  int anchorRow() const;
  BoxConstraints childConstraints(const Grid& g) const;

  Config _config;
  ScrollPosition* _position = nullptr;
  Subscription _subscription;
  LazyChildManager* _manager = nullptr;
  IndexScrollController* _controller = nullptr;
  ItemExtents _extents;
  Grid _grid;
  std::optional<Config> _laidOut;  // the configuration of the last layout
  std::optional<Target> _jump;
  std::optional<std::pair<double, Target>> _settle;
  std::optional<Stick> _stick;
  std::vector<VisibleItem> _visible;
  std::shared_ptr<ClipLayer> _clipLayer;
};

struct LazyListProps {
  RenderLazyList::Config config;
  ScrollPosition* position = nullptr;
  std::function<WidgetRef(BuildContext&, int index)> itemBuilder;
  IndexScrollController* controller = nullptr;
  std::function<void(int first, int last)> onBuiltRange;                     // after a frame that changed it
  std::function<void(const std::vector<VisibleItem>&)> onVisibleItems;     // after a frame that changed them
  // Keeps the first visible item in the nearest PageStorage, and starts there when re-created.
  std::string storageId;
  Key key;
};
// The viewport of the lazy scroll views; ListView, GridView, PageView and AnchoredList put it in
// a Scrollable.
class LazyListWidget final : public RenderObjectWidget {
public:
  explicit LazyListWidget(LazyListProps p) : RenderObjectWidget(p.key), props(std::move(p)) {}
  const LazyListProps props;
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& renderObject) const override;
};

struct KeepAliveProps {
  bool keepAlive = true;
  WidgetRef child;
  Key key;
};
// Keeps a lazy list's item (its state and render object) while it is out of range. The item may
// withdraw it by building with keepAlive false; it is then dropped at the next layout.
class KeepAliveWidget final : public ParentDataWidget {
public:
  explicit KeepAliveWidget(KeepAliveProps p) : ParentDataWidget(p.child, p.key), keepAlive(p.keepAlive) {}
  const bool keepAlive;
  void applyParentData(RenderObject& renderObject) const override;
};
WidgetRef KeepAlive(KeepAliveProps props);

}  // namespace ui
