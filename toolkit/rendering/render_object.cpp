/*
 * Keeps the render tree linked and decides what a frame lays out and repaints. markNeedsLayout and
 * markNeedsPaint climb from a changed object to a boundary, queue it with the PipelineOwner and
 * request a frame. The owner then runs flushLayout, flushCompositingBits and flushPaint in that
 * order, since layout marks paint and a changed compositing bit does too. The queues hold plain
 * pointers, so detaching or destroying an object has to take it out of them.
 */
#include "toolkit/rendering/render_object.h"

#include <algorithm>
#include <typeinfo>

#include "toolkit/base/errors.h"
#include "toolkit/rendering/painting_context.h"

namespace ui {

void PipelineOwner::setRootNode(RenderObject* root) {
  if (_root == root) return;
  if (_root) _root->detach();
  _root = root;
  if (_root) {
    _root->attach(this);
    // The root has no parent to lay it out, so it is made a boundary and queued by hand.
    // markNeedsLayout would not do this for a new object, which starts dirty and makes it return
    // early.
    _root->_relayoutBoundary = true;
    _root->_needsLayout = true;
    if (std::find(_dirtyLayouts.begin(), _dirtyLayouts.end(), _root) == _dirtyLayouts.end()) _dirtyLayouts.push_back(_root);
    requestVisualUpdate();
  }
}

void PipelineOwner::flushLayout() {
  // Laying out may mark more (a builder that builds in layout): until nothing is left.
  // Laying one boundary out may destroy others of the same pass (a builder that builds in layout):
  // those are nulled in `_layingOut` as they go.
  while (!_dirtyLayouts.empty()) {
    _layingOut = std::move(_dirtyLayouts);
    _dirtyLayouts.clear();
    // A shallow boundary may lay out dirty ones below it on its way; the `_needsLayout` test then
    // skips those when their turn comes.
    std::stable_sort(_layingOut.begin(), _layingOut.end(), [](RenderObject* a, RenderObject* b) { return a->depth() < b->depth(); });
    for (std::size_t i = 0; i < _layingOut.size(); ++i) {
      RenderObject* node = _layingOut[i];
      if (!node || node->_owner != this || !node->_needsLayout) continue;
      try {
        if (!node->_parent) node->performLayoutAsRoot();
        else node->performLayoutAsBoundary();
      } catch (...) {
        // Not laid out: tried again in the next frame.
        for (std::size_t j = i; j < _layingOut.size(); ++j) {
          // Starts at `i`, so the boundary that threw is queued again along with those not
          // reached. The search keeps out duplicates of boundaries marked during this pass.
          RenderObject* left = _layingOut[j];
          if (left && std::find(_dirtyLayouts.begin(), _dirtyLayouts.end(), left) == _dirtyLayouts.end()) {
            _dirtyLayouts.push_back(left);
          }
        }
        _layingOut.clear();
        throw;
      }
    }
    _layingOut.clear();
  }
}

void PipelineOwner::flushCompositingBits() {
  // Silences requestVisualUpdate: what updateCompositingBits marks for paint is picked up by the
  // flushPaint that follows in the same frame.
  _painting = true;
  if (_root) _root->updateCompositingBits();
  _painting = false;
}

void PipelineOwner::flushPaint(double devicePixelRatio) {
  // Works on a local list, so that boundaries marked by painters collect in the emptied
  // `_dirtyBoundaries` for the next frame.
  std::vector<RenderObject*> dirty = std::move(_dirtyBoundaries);
  _dirtyBoundaries.clear();
  // Deepest first, so that a parent boundary painted later takes its children's new layers.
  std::stable_sort(dirty.begin(), dirty.end(), [](RenderObject* a, RenderObject* b) { return a->depth() > b->depth(); });
  _painting = true;
  try {
    for (RenderObject* node : dirty) {
      if (node->_owner == this && node->_needsPaint && node->_isRepaintBoundary) {
        PaintingContext::repaintBoundary(*node, devicePixelRatio, &_shadows);
      }
    }
  } catch (...) {
    // Left true, the flag would suppress every later request for a frame.
    _painting = false;
    throw;
  }
  _painting = false;
  _needsComposite = true;
  if (!_dirtyBoundaries.empty()) requestVisualUpdate();  // marked by a painter: painted next frame
}

void RenderObject::forgetDirtyLayout() {
  if (!_owner) return;
  // flushLayout walks this list by index, so the entry is nulled; erasing it would shift
  // boundaries that are still to be visited.
  std::replace(_owner->_layingOut.begin(), _owner->_layingOut.end(), this, static_cast<RenderObject*>(nullptr));
  if (!_needsLayout) return;
  auto& dirty = _owner->_dirtyLayouts;
  dirty.erase(std::remove(dirty.begin(), dirty.end(), this), dirty.end());
}

RenderObject::~RenderObject() {
  forgetDirtyLayout();
  if (_owner && _isRepaintBoundary) {
    auto& dirty = _owner->_dirtyBoundaries;
    dirty.erase(std::remove(dirty.begin(), dirty.end(), this), dirty.end());
  }
  if (_parent) {
    auto& siblings = _parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    _parent->markNeedsLayout();
  }
  // Children are not owned and may outlive this object. They lose their parent link, and detach
  // removes their subtrees from the owner's queues.
  for (RenderObject* c : _children) {
    c->_parent = nullptr;
    c->detach();
  }
  // detach runs on this object once more from setRootNode, which also clears the owner's pointer
  // before it dangles.
  if (_owner && _owner->rootNode() == this) _owner->setRootNode(nullptr);
}

void RenderObject::setupParentData(RenderObject& child) {
  if (!child._parentData) child._parentData = std::make_unique<ParentData>();
}

// Links the child to this object but leaves `_children` to the caller. The mark at the end reaches
// this object even when the child is already dirty, because markNeedsLayout passes it on to a
// clean parent.
void RenderObject::adopt(RenderObject* child) {
  if (child->_parent && child->_parent != this) child->_parent->removeChild(child);
  child->_parent = this;
  child->_relayoutBoundary = false;  // until its new parent lays it out
  setupParentData(*child);
  child->redepth(_depth + 1);
  if (_owner) child->attach(_owner);
  child->markNeedsLayout();
  markNeedsCompositingBitsUpdate();
}

// Expects the caller to take the child out of `_children`. The parent data stays on the child, and
// the next parent's setupParentData decides whether it is suitable.
void RenderObject::drop(RenderObject* child) {
  child->_parent = nullptr;
  child->_relayoutBoundary = false;
  child->detach();
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderObject::setChildren(const std::vector<RenderObject*>& children) {
  if (children == _children) return;
  for (RenderObject* old : _children)
    if (std::find(children.begin(), children.end(), old) == children.end()) drop(old);
  // Going from [a, b] to [b, c] drops a, adopts c and leaves b unmarked with its parent data;
  // `previous` is what tells b from c.
  std::vector<RenderObject*> previous = std::move(_children);
  _children.clear();
  for (RenderObject* c : children) {
    if (std::find(previous.begin(), previous.end(), c) == previous.end()) adopt(c);
    _children.push_back(c);
  }
  childrenChanged();
}

void RenderObject::insertChild(RenderObject* child, int index) {
  adopt(child);
  // An index outside the list appends, which is how the default of -1 means the end.
  if (index < 0 || index > int(_children.size())) _children.push_back(child);
  else _children.insert(_children.begin() + index, child);
  childrenChanged();
}

void RenderObject::removeChild(RenderObject* child) {
  auto it = std::find(_children.begin(), _children.end(), child);
  if (it == _children.end()) return;
  _children.erase(it);
  drop(child);
  childrenChanged();
}

void RenderObject::redepth(int depth) {
  // flushLayout and flushPaint sort by depth, so a moved subtree is renumbered whole: under a
  // parent at depth 3 the child gets 4 and its children 5.
  _depth = depth;
  for (RenderObject* c : _children) c->redepth(depth + 1);
}

void RenderObject::attach(PipelineOwner* owner) {
  _owner = owner;
  for (RenderObject* c : _children) c->attach(owner);
  // A mark made without an owner was never queued. Giving up the boundary status and marking the
  // parent brings the object back into layout from above.
  if (_needsLayout && _parent) {
    _relayoutBoundary = false;
    _parent->markNeedsLayout();
  }
  // Likewise for paint: a boundary marked while detached has its flag set but is in no queue yet.
  if (_owner && _isRepaintBoundary && _needsPaint) {
    _owner->_dirtyBoundaries.push_back(this);
    _owner->requestVisualUpdate();
  }
}

void RenderObject::detach() {
  // Must come before `_owner` is cleared, because the queues are reached through it.
  forgetDirtyLayout();
  if (_owner && _isRepaintBoundary) {
    auto& dirty = _owner->_dirtyBoundaries;
    dirty.erase(std::remove(dirty.begin(), dirty.end(), this), dirty.end());
  }
  _owner = nullptr;
  for (RenderObject* c : _children) c->detach();
}

void RenderObject::markNeedsLayout() {
  // A parent that asked for sizes computed without layout depends on them, boundary or not.
  const bool parentDepends = dropCachedSizes();
  // The parent is in the middle of a layout that used an answer just dropped, so
  // layoutUntilSettled has to run another pass.
  if (parentDepends && _parent && _parent->_performingLayout) _parent->_askedSizesChanged = true;
  if (_needsLayout && !parentDepends) {
    // Already dirty; the parent might not be yet when this was just adopted.
    if (_parent && !_relayoutBoundary && !_parent->_needsLayout) _parent->markNeedsLayout();
    return;
  }
  _needsLayout = true;
  // A plain object only passes the mark up, a boundary queues itself, and a boundary whose parent
  // asked for sizes does both.
  if (_parent && (!_relayoutBoundary || parentDepends)) {
    _parent->markNeedsLayout();
    if (!_relayoutBoundary) return;
  }
  // Without an owner, or outside the root's tree, there is no queue to join; the flag stays set
  // for attach or setRootNode to act on.
  if (!_owner || (_parent == nullptr && _owner->rootNode() != this)) return;
  auto& dirty = _owner->_dirtyLayouts;
  if (std::find(dirty.begin(), dirty.end(), this) == dirty.end()) dirty.push_back(this);
  _owner->requestVisualUpdate();
}

void RenderObject::layoutUntilSettled(const std::function<void()>& layout) {
  // Bounded: sizes that change on every pass would otherwise never end.
  constexpr int kPasses = 3;
  for (int pass = 0; pass < kPasses; ++pass) {
    _askedSizesChanged = false;
    _performingLayout = true;
    try {
      layout();
    } catch (...) {
      _performingLayout = false;
      throw;
    }
    _performingLayout = false;
    // Usually one pass is enough. If an asked size changes in the first pass a second runs, and
    // the result of the third stands even if sizes changed again.
    if (!_askedSizesChanged) break;
  }
  _askedSizesChanged = false;
}

void RenderObject::markNeedsPaint() {
  RenderObject* node = this;
  while (!node->_isRepaintBoundary && node->_parent) {
    node->_needsPaint = true;
    node = node->_parent;
  }
  if (!node->_isRepaintBoundary) {
    // Not under a boundary (a tree painted by hand): whoever paints it paints everything.
    node->_needsPaint = true;
    if (node->_owner) node->_owner->markNeedsComposite();
    return;
  }
  // The flag alone does not prove that the boundary is queued: it starts true and can be set
  // without an owner. Returning on it alone would lose the mark.
  if (node->_needsPaint && node->_owner &&
      std::find(node->_owner->_dirtyBoundaries.begin(), node->_owner->_dirtyBoundaries.end(), node) !=
          node->_owner->_dirtyBoundaries.end()) {
    return;
  }
  node->_needsPaint = true;
  if (!node->_owner) return;
  node->_owner->_dirtyBoundaries.push_back(node);
  node->_owner->requestVisualUpdate();
}

void RenderObject::setIsRepaintBoundary(bool boundary) {
  _ownBoundary = boundary;
  applyRepaintBoundary();
}

void RenderObject::setRepaintBoundaryForParent(bool boundary) {
  _boundaryForParent = boundary;
  applyRepaintBoundary();
}

void RenderObject::applyRepaintBoundary() {
  // Either request is enough, so withdrawing one changes nothing while the other stands.
  const bool boundary = _ownBoundary || _boundaryForParent;
  if (boundary == _isRepaintBoundary) return;
  if (_owner && _isRepaintBoundary) {
    auto& dirty = _owner->_dirtyBoundaries;
    dirty.erase(std::remove(dirty.begin(), dirty.end(), this), dirty.end());
  }
  _isRepaintBoundary = boundary;
  if (!boundary) _layer.reset();
  _needsPaint = false;
  markNeedsPaint();
  // For an object that just became a boundary, the mark above stops at the object itself, while
  // the enclosing layer still holds its old painting.
  if (_parent) _parent->markNeedsPaint();
  markNeedsCompositingBitsUpdate();
}

void RenderObject::markNeedsCompositedLayerUpdate() {
  // The layer can be changed in place only if it exists and its content is current; otherwise a
  // repaint is marked.
  if (!_isRepaintBoundary || !_layer || _needsPaint) return markNeedsPaint();
  updateCompositedLayer(*_layer);
  if (_owner) _owner->markNeedsComposite();
}

void RenderObject::markNeedsCompositingBitsUpdate() {
  // Stops at a marked object because its ancestors are marked already. adopt keeps this true by
  // marking from the new parent upwards.
  for (RenderObject* node = this; node && !node->_needsCompositingBitsUpdate; node = node->_parent) {
    node->_needsCompositingBitsUpdate = true;
  }
  // No frame of its own: what changes the bits also changes layout or paint.
}

void RenderObject::updateCompositingBits() {
  if (!_needsCompositingBitsUpdate) return;
  bool composites = _isRepaintBoundary || alwaysNeedsCompositing();
  for (RenderObject* c : _children) {
    // Runs for each child even once `composites` is true; a skipped child would stay marked below
    // a cleared parent, and later marks from it would stop short.
    c->updateCompositingBits();
    composites = composites || c->_needsCompositing;
  }
  _needsCompositingBitsUpdate = false;
  if (composites == _needsCompositing) return;
  _needsCompositing = composites;
  markNeedsPaint();
}

void RenderObject::paint(PaintingContext&, Offset) {}

void RenderObject::applyPaintTransform(const RenderObject&, Matrix4&) const {}

Matrix4 RenderObject::getTransformTo(const RenderObject* ancestor) const {
  Matrix4 m;
  const RenderObject* node = this;
  while (node->_parent && node != ancestor) {
    Matrix4 step;
    node->_parent->applyPaintTransform(*node, step);
    // Multiplying on the left applies the innermost step first: x = 1 in a child at 5, whose
    // parent sits at 10, becomes 6 and then 16.
    m = step * m;
    node = node->_parent;
  }
  if (ancestor && node != ancestor) throw StateError("getTransformTo: not an ancestor");
  return m;
}

std::string RenderObject::debugName() const { return typeid(*this).name(); }

}  // namespace ui
