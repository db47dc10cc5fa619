// Retained layers: what repaint boundaries keep between frames. A boundary paints its subtree into
// a tree of layers once; later frames composite the tree again (moved, faded, clipped or
// transformed) without calling a painter, and only where something changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/geometry.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace ui {

class ContainerLayer;
class LayerLink;
struct LayerWalk;
struct ScrollShift;

// An axis-aligned rectangle of whole device pixels (a piece of the frame's damage).
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  ContainerLayer* parent() const { return _parent; }
  // The next composite redraws everything under this layer. Rarely needed: a picture tells by
  // itself when its place, its clip, the fades and clips above it or its order changed, so a
  // container repainted, moved, faded or refilled redraws only what that touches.
  void markChanged() { _changed = true; }
  // One pass of a composite: collects damage or draws (see LayerWalk); containers walk their children.
  virtual void walk(LayerWalk& w) = 0;

protected:
  friend class ContainerLayer;
  friend class LayerTree;
  bool takeChanged() { return std::exchange(_changed, false); }

private:
  ContainerLayer* _parent = nullptr;
  bool _changed = false;
};

// Vector drawing recorded once (a Cairo recording surface in logical units) and drawn from a raster
// copy at the frame's pixel grid while only its position changes by whole pixels.
class PictureLayer final : public Layer {
public:
  // Takes one reference on `recording`.
  PictureLayer(cairo_surface_t* recording, double devicePixelRatio);
  // Drawing cheaper done again than recorded and replayed, such as an image already in memory:
  // `paint` draws inside `bounds` (its own units) each time the picture is drawn. An `opaque` one
  // covers all of `bounds` with opaque pixels.
  PictureLayer(std::function<void(Canvas&)> paint, const Rect& bounds, double devicePixelRatio, bool opaque = false);
  ~PictureLayer() override;
  // Where it drew, in its own units (empty when it drew nothing).
  const Rect& bounds() const { return _bounds; }
  // How many times it was drawn into a frame (tests read it): not where a picture composited
  // after it covers it with opaque pixels.
  int drawCount() const { return _drawCount; }
  // How many times it was rasterised (tests and benchmarks read it). A picture gets its raster
  // when it is drawn again over much of its area, or at once inside a scrolling clip; before
  // that it is drawn from its recording.
  int rasterCount() const { return _rasterCount; }

  void walk(LayerWalk& w) override;

private:
  void draw(LayerWalk& w);
  void drawRecording(LayerWalk& w) const;
  // Whether to rasterise now rather than draw `pixels` of it from the recording.
  bool wantsRaster(double pixels, double rasterPixels);
  // The whole pixels it covered opaquely at the last composite, if its raster is opaque and drawn there.
  std::optional<PixelRect> lastOpaquePixels() const;
  // The whole pixels it paints opaque where the damage pass `w` placed it at `onFrame`, when known.
  std::optional<PixelRect> coverOn(const LayerWalk& w, const Rect& onFrame) const;
  // Paints its drawing into `cr`, whose transform places it.
  void replay(cairo_t* cr, Canvas* canvas) const;
  cairo_surface_t* _recording = nullptr;
  std::function<void(Canvas&)> _paint;  // in place of a recording
  double _dpr;
  Rect _bounds;
  cairo_surface_t* _raster = nullptr;
  double _rasterScale = 0, _rasterFx = 0, _rasterFy = 0;
  int _rasterX = 0, _rasterY = 0;
  bool _rasterOpaque = false;
  int _rasterCount = 0;
  int _drawCount = 0;
  bool _opaque = false;  // declared by its painter
  // The whole pixels it paints opaque at this composite, where they are known (see LayerTree::composite).
  std::optional<PixelRect> _cover;
  // Where pictures composited after it cover part of what it would draw, the composite `_partFrame`
  // draws it only inside `_part` (nowhere when empty).
  std::uint64_t _partFrame = 0;
  std::vector<PixelRect> _part;
  // Until it is drawn again, a picture costs less drawn from its recording than through a raster.
  bool _drawn = false;
  double _replayed = 0;  // pixels drawn from the recording since
  bool _scrolls = false;  // inside a scrolling clip (a shift needs its raster)
  bool _busy = false;     // repainted often (see ContainerLayer)
  // What the last composite saw, to tell what moved or changed.
  std::optional<PixelRect> _lastBounds;
  std::uint64_t _lastFrame = 0;
  std::array<double, 6> _lastMatrix{};
  PixelRect _lastClip;
  std::uint64_t _lastChain = 0;
  Rect _lastExactClip;
  std::size_t _lastOrder = 0;  // its place among the pictures composited
  // The same, one composite earlier (read after a walk that overwrote the above).
  std::optional<PixelRect> _previousBounds;
  std::size_t _previousOrder = 0;
  friend class LayerTree;
  friend struct ScrollShift;
};

class ContainerLayer : public Layer {
public:
  ~ContainerLayer() override;
  const std::vector<std::shared_ptr<Layer>>& children() const { return _children; }
  void append(std::shared_ptr<Layer> child);
  void removeAllChildren();

  void walk(LayerWalk& w) override;
  void walkChildren(LayerWalk& w);

protected:
  // A repaint boundary's layer keeps its own history: made new, it is not yet repainted often.
  bool _ownsHistory = false;

private:
  std::vector<std::shared_ptr<Layer>> _children;
  // Whether its pictures are repainted often: filled again and again in quick succession. Such pictures
  // are not worth a raster of their own, even inside a scrolling clip.
  bool _refilled = false, _walked = false, _busy = false;
  std::uint64_t _lastRefill = 0;  // the composite that last found it filled anew
  int _refillRun = 0;             // refills in a row, each soon after the one before
};

// A repaint boundary's layer: its children drawn at `offset`, through an optional transform and
// at an opacity, which change without a repaint.
class OffsetLayer : public ContainerLayer {
public:
  OffsetLayer() { _ownsHistory = true; }
  Offset offset() const { return _offset; }
  void setOffset(Offset o);
  double opacity() const { return _opacity; }
  void setOpacity(double o);
  const std::optional<Matrix4>& transform() const { return _transform; }
  void setTransform(std::optional<Matrix4> t);

  void walk(LayerWalk& w) override;

private:
  Offset _offset;
  double _opacity = 1;
  std::optional<Matrix4> _transform;
};

class ClipLayer final : public ContainerLayer {
public:
  using Shape = std::variant<Rect, RRect, Path>;
  ClipLayer(Shape shape, ClipOp op) : _shape(std::move(shape)), _op(op) {}
  // A rectangle whose content moves by a scroll offset: when everything inside that was shown
  // before moved by the same whole pixels, the frame shifts those pixels and redraws only the
  // strip that came into view (and whatever else changed). Kept by its owner between paints.
  static std::shared_ptr<ClipLayer> scrolling(const Rect& clip);
  void setRect(const Rect& clip);

  void walk(LayerWalk& w) override;

private:
  void walkScrolling(LayerWalk& w);
  // Mixes what this clip does into the walk's chain of effects.
  void mixInto(LayerWalk& w) const;
  static std::uint64_t nextSerial();
  Shape _shape;
  ClipOp _op;
  std::uint64_t _serial = nextSerial();  // tells paths apart without comparing them
  bool _scrolls = false;
  // Its place at the last composite (the layers above it, its transform and clip).
  std::uint64_t _lastKey = 0;
  std::uint64_t _lastFrame = 0;
  std::size_t _lastFirstPicture = 0;
};

class TransformLayer final : public ContainerLayer {
public:
  explicit TransformLayer(const Matrix4& transform) : _transform(transform) {}

  void walk(LayerWalk& w) override;

private:
  Matrix4 _transform;
};

class OpacityLayer final : public ContainerLayer {
public:
  explicit OpacityLayer(double opacity) : _opacity(opacity) {}
  void setOpacity(double o);

  void walk(LayerWalk& w) override;

private:
  double _opacity;
};

// Publishes, each time it is composited, where its origin lands on the window (for followers).
class LeaderLayer final : public ContainerLayer {
public:
  LeaderLayer(std::shared_ptr<LayerLink> link, const void* leader, Size size)
      : _link(std::move(link)), _leader(leader), _size(size) {}

  void walk(LayerWalk& w) override;

private:
  std::shared_ptr<LayerLink> _link;
  const void* _leader;
  Size _size;
};

// Its children drawn where the link's leader was last composited (`anchor` moves them from the
// leader's origin); while unlinked they are drawn in place or not at all.
class FollowerLayer final : public ContainerLayer {
public:
  struct Config {
    std::shared_ptr<LayerLink> link;
    bool showWhenUnlinked = true;
    // The child's origin in the leader's coordinates, from the leader's size.
    std::function<Offset(Size leaderSize)> anchor;
    Offset origin;  // where it sits in its parent's coordinates (used while unlinked)
  };
  explicit FollowerLayer(Config config) : _config(std::move(config)) {}
  // Its coordinates -> the children's place at the last composite; none while unlinked.
  const std::optional<Matrix4>& lastTransform() const { return _lastTransform; }

  void walk(LayerWalk& w) override;

private:
  Config _config;
  std::optional<Matrix4> _lastTransform;
};

// The root of a window's layers and the frame they are composited into. The frame stays between
// composites; each composite redraws only the damage: what changed, moved or went away.
class LayerTree {
public:
  LayerTree();
  ~LayerTree();
  LayerTree(const LayerTree&) = delete;
  LayerTree& operator=(const LayerTree&) = delete;

  // Composites `root` into the frame of `pixelWidth` x `pixelHeight` pixels over `background`.
  // A new size, ratio or background redraws everything. Returns the damage.
  std::vector<PixelRect> composite(ContainerLayer& root, int pixelWidth, int pixelHeight, double devicePixelRatio,
                                   Color background);
  // The frame; a new surface when the previous one is still held elsewhere (the host shows it).
  const Image& frame() const { return _frame; }
  // What the last composite drew (the damage less what it shifted from the frame before).
  const std::vector<PixelRect>& lastRedrawn() const { return _redrawn; }
  // The next composite redraws the whole frame.
  void invalidateAll() { _full = true; }

private:
  void prepareTarget(int width, int height);
  // Copies into a buffer taken back what it misses of the other, less `redrawn` (all when null).
  void catchUp(const cairo_region_t* redrawn);
  Image _frame, _spare;
  cairo_region_t* _spareStale;  // what the spare misses of the frame
  cairo_region_t* _behind = nullptr;  // what the frame, just taken back, misses of the spare
  bool _full = true;
  bool _clear = false;  // the frame is new and still transparent
  double _dpr = 0;
  Color _background;
  std::uint64_t _frameNumber = 0;
  std::vector<std::shared_ptr<PictureLayer>> _pictures;  // as of the last composite
  std::vector<PixelRect> _redrawn;
};

}  // namespace ui
