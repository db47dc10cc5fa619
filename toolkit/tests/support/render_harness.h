// Builds render trees by hand for tests: owns the objects, roots them in a view of a given size
// and runs layout.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/render_view.h"

namespace ui::test {

class RenderHarness {
public:
  explicit RenderHarness(Size size = {800, 600}, double dpr = 1) : _view(ViewConfiguration{size, dpr}) {
    _owner.onNeedVisualUpdate = [this] { ++visualUpdates; };
    _owner.setRootNode(&_view);
  }
  ~RenderHarness() {
    _owner.setRootNode(nullptr);
    // Parents first, so no child is left pointing at a destroyed parent.
    for (auto& o : _objects) o.reset();
  }

  template <class T, class... A>
  T* make(A&&... args) {
    auto obj = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = obj.get();
    _objects.push_back(std::move(obj));
    return raw;
  }
  // A box of exactly this size (as far as its constraints allow).
  RenderConstrainedBox* box(double w, double h) { return make<RenderConstrainedBox>(BoxConstraints::tight({w, h})); }

  template <class T>
  T* with(T* parent, std::vector<RenderObject*> children) {
    parent->setChildren(children);
    return parent;
  }

  RenderView& view() { return _view; }
  PipelineOwner& owner() { return _owner; }
  void mount(RenderBox* root) {
    _view.setChildren({root});
    _owner.flushLayout();
  }
  void pump() { _owner.flushLayout(); }
  // The rectangle of `box` in window coordinates.
  static Rect rectOf(const RenderBox* box) {
    return Rect::fromOffsetSize(box->localToGlobal({}), box->size());
  }

  int visualUpdates = 0;

private:
  PipelineOwner _owner;
  RenderView _view;
  std::vector<std::unique_ptr<RenderObject>> _objects;
};

}  // namespace ui::test
