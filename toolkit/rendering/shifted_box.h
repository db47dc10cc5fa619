// Boxes that place one child at an offset inside themselves: padding, alignment, and a layout
// delegate that decides both the size and the position.
#pragma once

#include <memory>

#include "toolkit/painting/alignment.h"
#include "toolkit/rendering/proxy_box.h"

namespace ui {

class RenderShiftedBox : public RenderBox {
public:
  void paint(PaintingContext& context, Offset offset) override;

protected:
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) const override { return firstChildBaseline(b); }
};

class RenderPadding : public RenderShiftedBox {
public:
  explicit RenderPadding(EdgeInsets padding = {}) : _padding(padding) {}
  const EdgeInsets& padding() const { return _padding; }
  void setPadding(const EdgeInsets& p);

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;

private:
  EdgeInsets _padding;
};

// Aligns its child; as large as allowed, or, with a factor, that multiple of the child's size.
class RenderPositionedBox : public RenderShiftedBox {
public:
  struct Config {
    Alignment alignment = Alignment::center();  // resolved by the widget for its text direction
    std::optional<double> widthFactor, heightFactor;
    bool operator==(const Config&) const = default;
  };
  RenderPositionedBox() {}
  explicit RenderPositionedBox(Config config) : _config(config) {}
  void setConfig(const Config& c);

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;

private:
  Size sizeFor(const BoxConstraints& c, std::optional<Size> childSize) const;
  Config _config;
};

// Decides the size of a box, the constraints of its child and where the child goes.
class SingleChildLayoutDelegate {
public:
  virtual ~SingleChildLayoutDelegate() = default;
  virtual Size getSize(const BoxConstraints& constraints) const { return constraints.biggest(); }
  virtual BoxConstraints getConstraintsForChild(const BoxConstraints& constraints) const { return constraints; }
  virtual Offset getPositionForChild(Size, Size) const { return {}; }
  // Whether this delegate lays out differently from `old` (a delegate of the same type).
  virtual bool shouldRelayout(const SingleChildLayoutDelegate& old) const = 0;
};

class RenderCustomSingleChildLayoutBox : public RenderShiftedBox {
public:
  explicit RenderCustomSingleChildLayoutBox(std::shared_ptr<const SingleChildLayoutDelegate> delegate)
      : _delegate(std::move(delegate)) {}
  void setDelegate(std::shared_ptr<const SingleChildLayoutDelegate> d);

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override { return c.constrain(_delegate->getSize(c)); }

private:
  std::shared_ptr<const SingleChildLayoutDelegate> _delegate;
};

}  // namespace ui
