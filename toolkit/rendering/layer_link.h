// Layer links: a leader publishes where it was painted (its origin on the window and its size);
// followers, painted elsewhere (usually in an overlay), paint their child at an anchor of the
// leader and follow it when it moves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "toolkit/base/subscription.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/proxy_box.h"

namespace ui {

class LayerLink {
public:
  LayerLink() = default;
  LayerLink(const LayerLink&) = delete;
  LayerLink& operator=(const LayerLink&) = delete;

  bool hasLeader() const { return _leader != nullptr; }
  // The leader's local coordinates -> window coordinates, as last painted.
  const Matrix4& leaderTransform() const { return _transform; }
  Size leaderSize() const { return _size; }
  // Changes whenever the leader's anchor does.
  std::uint64_t version() const { return _version; }

  // The leader's side: where `leader` painted this time. The latest leader to publish wins.
  void publish(const void* leader, const Matrix4& transform, Size size);
  // `leader` is gone (followers fall back to being unlinked).
  void withdraw(const void* leader);

  // A follower hears, after the frame that changed the anchor, that it changed. Followers painted
  // before their leader in that frame use it to paint again.
  Subscription listen(std::function<void()> changed);

private:
  void changed();

  const void* _leader = nullptr;
  Matrix4 _transform;
  Size _size;
  std::uint64_t _version = 0;
  bool _notifying = false;
  std::map<std::uint64_t, std::function<void()>> _listeners;
  std::uint64_t _nextListener = 1;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
  ~LayerLink() { *_alive = false; }
};

// Publishes the anchor at `offset` (in the painter's coordinates, of `size`) on `link`, then paints
// with `painter` as usual (for render objects that lead from inside their own painting).
void pushLeaderLayer(PaintingContext& context, LayerLink& link, const void* leader, Offset offset,
                     const PaintingContext::Painter& painter, Size size = {});

// Leads `link` with its own box.
class RenderLeaderLayer : public RenderProxyBox {
public:
  explicit RenderLeaderLayer(std::shared_ptr<LayerLink> link = nullptr) : _link(std::move(link)) {}
  ~RenderLeaderLayer() override;
  const std::shared_ptr<LayerLink>& link() const { return _link; }
  void setLink(std::shared_ptr<LayerLink> link);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  bool alwaysNeedsCompositing() const override { return _link != nullptr; }

private:
  std::shared_ptr<LayerLink> _link;
};

// Paints its child with the child's `followerAnchor` on the leader's `targetAnchor`, moved by
// `offset`. Without a leader it paints in place when `showWhenUnlinked`, else nothing.
class RenderFollowerLayer : public RenderProxyBox {
public:
  struct Config {
    std::shared_ptr<LayerLink> link;
    bool showWhenUnlinked = true;
    Alignment targetAnchor = Alignment::topLeft();
    Alignment followerAnchor = Alignment::topLeft();
    Offset offset;
    bool operator==(const Config&) const = default;
  };
  RenderFollowerLayer() {}
  explicit RenderFollowerLayer(Config config) { setConfig(std::move(config)); }
  const Config& config() const { return _config; }
  void setConfig(Config c);
  // Its coordinates -> the child's place as last painted (composited); none while unlinked.
  const std::optional<Matrix4>& followerTransform() const {
    return _layer ? _layer->lastTransform() : _followerTransform;
  }

  void paint(PaintingContext& context, Offset offset) override;
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;
  // A linked follower's child lies wherever its leader is: the test ignores the follower's own box.
  bool hitTest(HitTestResult& result, Offset position) override;

protected:
  bool hitTestChildren(HitTestResult& result, Offset position) override;
  bool alwaysNeedsCompositing() const override { return true; }

private:
  Config _config;
  Subscription _linkChanges;
  std::optional<Matrix4> _followerTransform;
  std::shared_ptr<FollowerLayer> _layer;  // when painted into layers
  std::uint64_t _paintedVersion = 0;
  bool _paintedLinked = false;
};

}  // namespace ui
