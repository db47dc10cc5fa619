/*
 * Keeps followers placed on a leader that is painted elsewhere. A leader's paint either publishes
 * its window transform and size at once or, when recording, pushes a LeaderLayer that publishes at
 * composite time; a follower's paint likewise computes its transform at once or leaves it to a
 * FollowerLayer. The link ties the two: a changed anchor raises its version and wakes listeners,
 * and a follower repaints when that version differs from the one it painted with. Hit testing
 * reuses the transform from painting.
 */
#include "toolkit/rendering/layer_link.h"

#include "toolkit/base/event_loop.h"

namespace ui {

void LayerLink::publish(const void* leader, const Matrix4& transform, Size size) {
  if (!leader) return;
  // An unchanged anchor must not raise the version, or followers would be woken to repaint each
  // time the leader paints, though nothing moved.
  if (leader == _leader && transform == _transform && size == _size) return;
  _leader = leader;
  _transform = transform;
  _size = size;
  changed();
}

// If A publishes and then B, a later withdrawal by A leaves B leading. Transform and size keep
// their old values, but with the leader null the same anchor published again counts as a change.
void LayerLink::withdraw(const void* leader) {
  if (!leader || leader != _leader) return;
  _leader = nullptr;
  changed();
}

void LayerLink::changed() {
  // Raised even while a notification is pending: two changes before it runs take the version from
  // 7 to 9, yet listeners are woken once and compare against 9.
  ++_version;
  if (_notifying) return;
  _notifying = true;
  auto notify = [this, alive = std::weak_ptr<bool>(_alive)] {
    auto a = alive.lock();
    if (!a || !*a) return;
    // Cleared before the listeners run, so a change made by one of them starts a new round instead
    // of being dropped.
    _notifying = false;
    auto listeners = _listeners;  // a listener may cancel itself or others
    for (auto& [key, fn] : listeners) {
      if (_listeners.count(key)) fn();
    }
  };
  // After the frame being painted: only followers that painted before their leader need another.
  if (EventLoop* loop = EventLoop::current()) {
    loop->scheduleMicrotask(std::move(notify));
  } else {
    notify();
  }
}

Subscription LayerLink::listen(std::function<void()> changed) {
  const auto key = _nextListener++;
  _listeners.emplace(key, std::move(changed));
  // The weak flag lets a subscription outlive the link: cancelling then does nothing.
  return Subscription([this, alive = std::weak_ptr<bool>(_alive), key] {
    if (auto a = alive.lock(); a && *a) _listeners.erase(key);
  });
}

void pushLeaderLayer(PaintingContext& context, LayerLink& link, const void* leader, Offset offset,
                     const PaintingContext::Painter& painter, Size size) {
  if (!context.recording()) {
    link.publish(leader, context.canvas().totalMatrix() * Matrix4::translation(offset.dx, offset.dy), size);
    if (painter) painter(context, Offset{});
    return;
  }
  // The link is shared with followers; the layer holds it only while it lives.
  std::shared_ptr<LayerLink> held(std::shared_ptr<LayerLink>(), &link);
  auto layer = std::make_shared<LeaderLayer>(held, leader, size);
  context.pushLayer(std::make_shared<TransformLayer>(Matrix4::translation(offset.dx, offset.dy)),
                    [&](PaintingContext& inner, Offset) {
                      inner.pushLayer(layer, [&](PaintingContext& c, Offset) { if (painter) painter(c, Offset{}); }, {});
                    },
                    {});
}

RenderLeaderLayer::~RenderLeaderLayer() {
  if (_link) _link->withdraw(this);
}

void RenderLeaderLayer::setLink(std::shared_ptr<LayerLink> link) {
  if (link == _link) return;
  if (_link) _link->withdraw(this);
  _link = std::move(link);
  markNeedsPaint();
}

void RenderLeaderLayer::paint(PaintingContext& context, Offset offset) {
  if (!_link) return RenderProxyBox::paint(context, offset);
  if (!context.recording()) {
    _link->publish(this, context.canvas().totalMatrix() * Matrix4::translation(offset.dx, offset.dy), size());
    return RenderProxyBox::paint(context, offset);
  }
  // Published where the layer lands at each composite, so a leader that only moves still leads.
  context.pushLayer(std::make_shared<TransformLayer>(Matrix4::translation(offset.dx, offset.dy)),
                    [this](PaintingContext& inner, Offset) {
                      inner.pushLayer(std::make_shared<LeaderLayer>(_link, this, size()),
                                      [this](PaintingContext& c, Offset) { RenderProxyBox::paint(c, Offset{}); }, {});
                    },
                    {});
}

void RenderFollowerLayer::setConfig(Config c) {
  if (c == _config) return;
  if (c.link != _config.link) {
    _linkChanges = {};
    if (c.link) {
      _linkChanges = c.link->listen([this] {
        if (!_config.link) return;
        // A follower that painted after the leader published already recorded this version and
        // needs no repaint; one that painted earlier holds an older number.
        if (_config.link->version() != _paintedVersion || _config.link->hasLeader() != _paintedLinked) markNeedsPaint();
      });
    }
  }
  _config = std::move(c);
  markNeedsPaint();
}

void RenderFollowerLayer::paint(PaintingContext& context, Offset offset) {
  const LayerLink* link = _config.link.get();
  _paintedVersion = link ? link->version() : 0;
  _paintedLinked = link && link->hasLeader();
  _followerTransform.reset();
  RenderBox* c = child();
  if (context.recording()) {
    // Placed at each composite from where the leader's layer last landed.
    const Size own = size();
    // The anchor function runs at later composites, so it works from copies of the config and size
    // as painted.
    const Config config = _config;
    _layer = std::make_shared<FollowerLayer>(FollowerLayer::Config{
        .link = _config.link,
        .showWhenUnlinked = _config.showWhenUnlinked,
        .anchor = [config, own](Size leader) {
          return config.targetAnchor.withinRect(Rect::fromOffsetSize({}, leader)) -
                 config.followerAnchor.withinRect(Rect::fromOffsetSize({}, own)) + config.offset;
        },
        .origin = offset});
    context.pushLayer(_layer, [c](PaintingContext& inner, Offset) { if (c) inner.paintChild(*c, Offset{}); }, {});
    return;
  }
  // followerTransform() prefers the layer, so a leftover one would hide the transform computed
  // below.
  _layer.reset();
  if (!_paintedLinked) {
    if (_config.showWhenUnlinked) RenderProxyBox::paint(context, offset);
    return;
  }
  Canvas& canvas = context.canvas();
  const Matrix4 here = canvas.totalMatrix() * Matrix4::translation(offset.dx, offset.dy);
  const std::optional<Matrix4> windowToHere = here.inverted();
  // A transform that can't be inverted, such as a scale of 0, leaves no way back from the window:
  // nothing is painted.
  if (!windowToHere) return;
  const Offset anchor = _config.targetAnchor.withinRect(Rect::fromOffsetSize({}, link->leaderSize())) -
                        _config.followerAnchor.withinRect(Rect::fromOffsetSize({}, size())) + _config.offset;
  // Applied right to left: anchor, leader to window, window to here. With the leader at (200, 50),
  // the follower at (10, 10) and an anchor of (0, 44), the child lands at (190, 84).
  _followerTransform = *windowToHere * link->leaderTransform() * Matrix4::translation(anchor.dx, anchor.dy);
  if (!c) return;
  canvas.save();
  canvas.translate(offset.dx, offset.dy);
  canvas.transform(*_followerTransform);
  context.paintChild(*c, Offset{});
  canvas.restore();
}

void RenderFollowerLayer::applyPaintTransform(const RenderObject&, Matrix4& transform) const {
  if (followerTransform()) transform.multiply(*followerTransform());
}

bool RenderFollowerLayer::hitTest(HitTestResult& result, Offset position) {
  // No transform means unlinked, or recorded but not yet composited.
  if (!followerTransform()) return _config.showWhenUnlinked && RenderProxyBox::hitTest(result, position);
  if (hitTestChildren(result, position)) {
    result.add(this);
    return true;
  }
  return false;
}

bool RenderFollowerLayer::hitTestChildren(HitTestResult& result, Offset position) {
  RenderBox* c = child();
  if (!c) return false;
  if (!followerTransform()) return RenderProxyBox::hitTestChildren(result, position);
  return result.addWithPaintTransform(*followerTransform(), position,
                                      [c](HitTestResult& r, Offset p) { return c->hitTest(r, p); });
}

}  // namespace ui
