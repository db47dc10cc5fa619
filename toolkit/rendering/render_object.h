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

namespace ui {

class PaintingContext;
class RenderObject;

// Data a parent keeps on each child (its offset, flex factor, stack position ...).
class ParentData {
public:
  virtual ~ParentData() = default;
};

// Tracks which render objects need layout or paint and tells its owner (the frame scheduler) when
// a frame is needed.
class PipelineOwner {
public:
  std::function<void()> onNeedVisualUpdate;

  RenderObject* rootNode() const { return _root; }
  void setRootNode(RenderObject* root);
  void requestVisualUpdate() {
    if (onNeedVisualUpdate) onNeedVisualUpdate();
  }
  void flushLayout();
  bool needsPaint() const { return _needsPaint; }
  void markNeedsPaint() {
    if (!_needsPaint) requestVisualUpdate();
    _needsPaint = true;
  }
  void didPaint() { _needsPaint = false; }

private:
  RenderObject* _root = nullptr;
  bool _needsPaint = true;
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
  // Layout is redone from the root down to every dirty object; objects whose constraints did
  // not change and that are clean keep their layout.
  void markNeedsLayout();
  void markNeedsPaint();

  virtual void paint(PaintingContext& context, Offset offset);
  // How `child`'s coordinates map into this object's (multiplied onto `transform`).
  virtual void applyPaintTransform(const RenderObject& child, Matrix4& transform) const;
  // The transform from this object's coordinates to `ancestor`'s (the root when null).
  Matrix4 getTransformTo(const RenderObject* ancestor = nullptr) const;

  virtual std::string debugName() const;

protected:
  friend class PipelineOwner;
  virtual void performLayoutAsRoot() {}
  void clearNeedsLayout() { _needsLayout = false; }
  // Called when the child list changed (after the children were adopted or dropped).
  virtual void childrenChanged() { markNeedsLayout(); }

private:
  void adopt(RenderObject* child);
  void drop(RenderObject* child);
  void redepth(int depth);

  RenderObject* _parent = nullptr;
  PipelineOwner* _owner = nullptr;
  int _depth = 0;
  std::unique_ptr<ParentData> _parentData;
  std::vector<RenderObject*> _children;
  bool _needsLayout = true;
};

}  // namespace ui
