// The render tree: objects that lay out, paint and hit test. Elements own render objects; the
// tree links here are plain pointers that the owners keep in step (a destroyed object leaves
// its parent and orphans its children).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/gestures/hit_test.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/layer.h"

namespace ui {

class PaintingContext;
class RenderObject;

// Data a parent keeps on each child (its offset, flex factor, stack position ...).
class ParentData {
public:
  virtual ~ParentData() = default;
};

// Tracks which relayout boundaries need layout, which repaint boundaries need paint and whether
// the layers need compositing, and tells its owner (the frame scheduler) when a frame is needed.
class PipelineOwner {
public:
  std::function<void()> onNeedVisualUpdate;

  RenderObject* rootNode() const { return _root; }
  void setRootNode(RenderObject* root);
  void requestVisualUpdate() {
    if (onNeedVisualUpdate && !_painting) onNeedVisualUpdate();
  }
  // Lays out the dirty relayout boundaries, shallowest first.
  void flushLayout();
  // The relayout boundaries waiting for layout (tests read it).
  const std::vector<RenderObject*>& dirtyLayouts() const { return _dirtyLayouts; }
  // Brings every object's needsCompositing up to date (before painting).
  void flushCompositingBits();
  // Repaints the dirty repaint boundaries, deepest first, each into its own layer.
  void flushPaint(double devicePixelRatio);
  // The blurred shadow masks that painters of this tree share between repaints.
  ShadowCache& shadowCache() { return _shadows; }
  // Whether the next frame must paint or composite anything.
  bool needsPaint() const { return _needsComposite || !_dirtyBoundaries.empty(); }
  // The layers must be composited again (a layer changed without a repaint).
  void markNeedsComposite() {
    if (!needsPaint()) requestVisualUpdate();
    _needsComposite = true;
  }
  // Kept for painters that redraw the whole window: everything is composited again.
  void markNeedsPaint() { markNeedsComposite(); }
  void didPaint() { _needsComposite = false; }
  // The boundaries waiting for paint (tests read it).
  const std::vector<RenderObject*>& dirtyBoundaries() const { return _dirtyBoundaries; }

private:
  friend class RenderObject;
  RenderObject* _root = nullptr;
  bool _needsComposite = true;
  bool _painting = false;  // what gets marked while painting is painted in the same frame
  std::vector<RenderObject*> _dirtyBoundaries;
  std::vector<RenderObject*> _dirtyLayouts;
  std::vector<RenderObject*> _layingOut;  // the boundaries of the running flushLayout pass; a dropped one is null
  ShadowCache _shadows;
};

class RenderObject : public HitTestTarget {
public:
  RenderObject() = default;
  ~RenderObject() override;
  RenderObject(const RenderObject&) = delete;
  RenderObject& operator=(const RenderObject&) = delete;

  RenderObject* parent() const { return _parent; }
  int depth() const { return _depth; }
  PipelineOwner* owner() const { return _owner; }
  bool attached() const { return _owner != nullptr; }
  ParentData* parentData() const { return _parentData.get(); }
  void setParentData(std::unique_ptr<ParentData> data) { _parentData = std::move(data); }
  const std::vector<RenderObject*>& children() const { return _children; }
  std::size_t childCount() const { return _children.size(); }

  // Children are not owned. Replacing the list keeps children that stay and only marks layout
  // when something changed.
  void setChildren(const std::vector<RenderObject*>& children);
  void insertChild(RenderObject* child, int index = -1);
  void removeChild(RenderObject* child);
  // Gives `child` the parent data this parent needs, keeping what it already has if suitable.
  virtual void setupParentData(RenderObject& child);

  void attach(PipelineOwner* owner);
  void detach();

  bool needsLayout() const { return _needsLayout; }
  // Marks this object and its ancestors up to the nearest relayout boundary, which is laid out
  // again in the next frame with the constraints it had; objects whose constraints did not change
  // and that are clean keep their layout. A relayout boundary is an object whose parent cannot be
  // affected by its layout: laid out with tight constraints, or by a parent that does not use its
  // size, or the root. A parent that asked for sizes it computes without layout (intrinsic sizes,
  // dry layout, baseline) is marked too. So an object whose layout reads state of its own (an
  // animation, a listenable) must mark itself when that state changes: a change below it may no
  // longer lay it out again.
  void markNeedsLayout();
  bool isRelayoutBoundary() const { return _relayoutBoundary; }
  // Marks the nearest repaint boundary at or above this object for repaint.
  void markNeedsPaint();
  bool needsPaint() const { return _needsPaint; }

  // A repaint boundary paints its subtree into its own retained layer: it repaints only when
  // something inside it changed, and its parent's repaints reuse the layer.
  bool isRepaintBoundary() const { return _isRepaintBoundary; }
  // A parent that moves its children often (a list's rows) asks them to be boundaries too.
  void setRepaintBoundaryForParent(bool boundary);
  // The boundary's layer (made at its first paint).
  OffsetLayer* layer() const { return _layer.get(); }
  // Whether this object or one below it puts layers of its own (valid after the compositing bits
  // are flushed).
  bool needsCompositing() const { return _needsCompositing; }
  void markNeedsCompositingBitsUpdate();
  // A boundary whose layer's properties (opacity, transform) changed: composited again, not repainted.
  void markNeedsCompositedLayerUpdate();

  virtual void paint(PaintingContext& context, Offset offset);
  // How `child`'s coordinates map into this object's (multiplied onto `transform`).
  virtual void applyPaintTransform(const RenderObject& child, Matrix4& transform) const;
  // The transform from this object's coordinates to `ancestor`'s (the root when null).
  Matrix4 getTransformTo(const RenderObject* ancestor = nullptr) const;

  virtual std::string debugName() const;

protected:
  friend class PipelineOwner;
  friend class PaintingContext;
  virtual void performLayoutAsRoot() {}
  // Lays this relayout boundary out again with the constraints it had.
  virtual void performLayoutAsBoundary() {}
  // Forgets sizes computed without layout; true when there were any (so the parent asked for them).
  virtual bool dropCachedSizes() { return false; }
  void setRelayoutBoundary(bool boundary) { _relayoutBoundary = boundary; }
  void setIsRepaintBoundary(bool boundary);
  // Objects that always put a layer of their own (a caret that blinks on its own).
  virtual bool alwaysNeedsCompositing() const { return false; }
  // Sets a boundary's layer properties; runs after each repaint and on markNeedsCompositedLayerUpdate.
  virtual void updateCompositedLayer(OffsetLayer&) {}
  void clearNeedsLayout() { _needsLayout = false; }
  // Runs `layout` (this object's performLayout) again while a size it asked of a child without
  // layout (an intrinsic size, a dry layout, a baseline) changed meanwhile: a child built during
  // this layout (a layout builder) answered before it had children.
  void layoutUntilSettled(const std::function<void()>& layout);
  // Called when the child list changed (after the children were adopted or dropped).
  virtual void childrenChanged() { markNeedsLayout(); }

private:
  void forgetDirtyLayout();
  void adopt(RenderObject* child);
  void drop(RenderObject* child);
  void redepth(int depth);
  void updateCompositingBits();
  void applyRepaintBoundary();

  RenderObject* _parent = nullptr;
  PipelineOwner* _owner = nullptr;
  int _depth = 0;
  std::unique_ptr<ParentData> _parentData;
  std::vector<RenderObject*> _children;
  bool _needsLayout = true;
  bool _relayoutBoundary = false;
  bool _performingLayout = false;
  bool _askedSizesChanged = false;  // during performLayout
  bool _needsPaint = true;
  bool _isRepaintBoundary = false;
  bool _ownBoundary = false, _boundaryForParent = false;
  bool _needsCompositing = false;
  bool _needsCompositingBitsUpdate = true;
  std::shared_ptr<OffsetLayer> _layer;
};

}  // namespace ui
