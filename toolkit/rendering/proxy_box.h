// Boxes with one child that they size like themselves and change in one way: constraints,
// opacity, decoration, transform, visibility, hit testing, metadata or a report of their size.
#pragma once

#include <any>
#include <functional>

#include "toolkit/painting/box_decoration.h"
#include "toolkit/rendering/render_box.h"

namespace ui {

// Takes the child's size (or the smallest allowed without a child) and passes everything through.
class RenderProxyBox : public RenderBox {
protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override { return child() ? child()->getMinIntrinsicWidth(h) : 0; }
  double computeMaxIntrinsicWidth(double h) const override { return child() ? child()->getMaxIntrinsicWidth(h) : 0; }
  double computeMinIntrinsicHeight(double w) const override { return child() ? child()->getMinIntrinsicHeight(w) : 0; }
  double computeMaxIntrinsicHeight(double w) const override { return child() ? child()->getMaxIntrinsicHeight(w) : 0; }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) const override {
    return child() ? child()->getDistanceToActualBaseline(b) : std::nullopt;
  }

public:
  void paint(PaintingContext& context, Offset offset) override;
};

// A proxy that can be hit itself, as its behaviour says.
class RenderProxyBoxWithHitTestBehavior : public RenderProxyBox {
public:
  explicit RenderProxyBoxWithHitTestBehavior(HitTestBehavior behavior = HitTestBehavior::deferToChild)
      : _behavior(behavior) {}
  HitTestBehavior behavior() const { return _behavior; }
  void setBehavior(HitTestBehavior b) { _behavior = b; }
  bool hitTest(HitTestResult& result, Offset position) override;

protected:
  bool hitTestSelf(Offset) override { return _behavior == HitTestBehavior::opaque; }

private:
  HitTestBehavior _behavior;
};

// Adds constraints to those of the parent (a sized box, a minimum or maximum size).
class RenderConstrainedBox : public RenderProxyBox {
public:
  explicit RenderConstrainedBox(BoxConstraints additional = {}) : _additional(additional) {}
  const BoxConstraints& additionalConstraints() const { return _additional; }
  void setAdditionalConstraints(const BoxConstraints& c);

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;

private:
  BoxConstraints _additional;
};

// Limits its child's size on axes where its own constraints are unbounded.
class RenderLimitedBox : public RenderProxyBox {
public:
  void setLimits(double maxWidth, double maxHeight);

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;

private:
  BoxConstraints limit(const BoxConstraints& c) const;
  double _maxWidth = 0, _maxHeight = 0;
};

// Paints its subtree into a retained layer of its own (see PaintingContext): what changes inside
// repaints only the subtree, and what changes outside never repaints it.
class RenderRepaintBoundary : public RenderProxyBox {
public:
  RenderRepaintBoundary() { setIsRepaintBoundary(true); }
};

// Once its opacity changes after it was painted (it is animated), it keeps its subtree in a layer
// of its own and later changes only fade the layer.
class RenderOpacity : public RenderProxyBox {
public:
  explicit RenderOpacity(double opacity = 1) : _opacity(opacity) {}
  double opacity() const { return _opacity; }
  void setOpacity(double o);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  void updateCompositedLayer(OffsetLayer& layer) override { layer.setOpacity(_opacity); }

private:
  double _opacity;
};

enum class DecorationPosition { background, foreground };

class RenderDecoratedBox : public RenderProxyBox {
public:
  explicit RenderDecoratedBox(BoxDecoration decoration = {}, DecorationPosition position = DecorationPosition::background)
      : _decoration(std::move(decoration)), _position(position) {}
  const BoxDecoration& decoration() const { return _decoration; }
  void setDecoration(BoxDecoration d);
  void setPosition(DecorationPosition p);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  bool hitTestSelf(Offset position) override { return _decoration.hitTest(size(), position); }

private:
  BoxDecoration _decoration;
  DecorationPosition _position;
};

// Paints (and optionally hit tests) its child through a transform about an origin or alignment.
class RenderTransform : public RenderProxyBox {
public:
  struct Config {
    Matrix4 transform;
    Offset origin;
    std::optional<Alignment> alignment;
    bool transformHitTests = true;
    bool operator==(const Config&) const = default;
  };
  RenderTransform() {}
  explicit RenderTransform(Config config) : _config(config) {}
  void setConfig(const Config& c);
  // The transform actually applied, including origin and alignment.
  Matrix4 effectiveTransform() const;
  void paint(PaintingContext& context, Offset offset) override;
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;

protected:
  bool hitTestChildren(HitTestResult& result, Offset position) override;
  // Animated (changed after it was painted): the subtree stays in a layer that only moves.
  void updateCompositedLayer(OffsetLayer& layer) override { layer.setTransform(effectiveTransform()); }

private:
  Config _config;
};

// Lays out its child but, while offstage, takes no space, paints nothing and is never hit.
class RenderOffstage : public RenderProxyBox {
public:
  explicit RenderOffstage(bool offstage = true) : _offstage(offstage) {}
  bool offstage() const { return _offstage; }
  void setOffstage(bool o);
  bool hitTest(HitTestResult& result, Offset position) override;
  void paint(PaintingContext& context, Offset offset) override;

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override { return _offstage ? 0 : RenderProxyBox::computeMinIntrinsicWidth(h); }
  double computeMaxIntrinsicWidth(double h) const override { return _offstage ? 0 : RenderProxyBox::computeMaxIntrinsicWidth(h); }
  double computeMinIntrinsicHeight(double w) const override { return _offstage ? 0 : RenderProxyBox::computeMinIntrinsicHeight(w); }
  double computeMaxIntrinsicHeight(double w) const override { return _offstage ? 0 : RenderProxyBox::computeMaxIntrinsicHeight(w); }

private:
  bool _offstage;
};

// While ignoring, neither it nor its subtree can be hit (what lies behind still can).
class RenderIgnorePointer : public RenderProxyBox {
public:
  explicit RenderIgnorePointer(bool ignoring = true) : _ignoring(ignoring) {}
  bool ignoring() const { return _ignoring; }
  void setIgnoring(bool i) { _ignoring = i; }
  bool hitTest(HitTestResult& result, Offset position) override {
    return !_ignoring && RenderProxyBox::hitTest(result, position);
  }

private:
  bool _ignoring;
};

// Carries a value that hit tests can read back (what was under the pointer).
class RenderMetaData : public RenderProxyBoxWithHitTestBehavior {
public:
  explicit RenderMetaData(std::any metaData = {}, HitTestBehavior behavior = HitTestBehavior::deferToChild)
      : RenderProxyBoxWithHitTestBehavior(behavior), metaData(std::move(metaData)) {}
  std::any metaData;
};

// Calls back with its size after each of its layouts.
class RenderSizeReporter : public RenderProxyBox {
public:
  using Callback = std::function<void(Size)>;
  explicit RenderSizeReporter(Callback onSize = {}) : _onSize(std::move(onSize)) {}
  void setOnSize(Callback c) { _onSize = std::move(c); }

protected:
  void didLayout() override {
    if (_onSize) _onSize(size());
  }

private:
  Callback _onSize;
};

// Calls back with its constraints before laying out its child, so that the child can be made
// to fit them (the layout builder).
class RenderConstraintsCallbackBox : public RenderProxyBox {
public:
  using Callback = std::function<void(const BoxConstraints&)>;
  void setCallback(Callback c) { _callback = std::move(c); }
  // Makes the next layout call back even if the constraints did not change.
  void markNeedsCallback() {
    _needsCallback = true;
    markNeedsLayout();
  }

protected:
  void performLayout() override;

private:
  Callback _callback;
  bool _needsCallback = true;
  std::optional<BoxConstraints> _lastConstraints;
};

}  // namespace ui
