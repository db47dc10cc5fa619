// The standard layout and painting widgets. Each is made by a function taking a props struct
// (designated initializers, settings first, then child or children, then key). Directional
// settings resolve against the subtree's Directionality unless a text direction is given.
#pragma once

#include <any>
#include <optional>
#include <vector>

#include "toolkit/rendering/clip.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

// Declares a widget class over a render object type and its props, and its factory function.
#define UI_RENDER_WIDGET(Name, Render, PropsType)                                  \
  class Name##Widget final : public RenderWidget<Render, PropsType> {              \
  public:                                                                          \
    using RenderWidget::RenderWidget;                                              \
                                                                                   \
  protected:                                                                       \
    void configure(Render& r, BuildContext& context) const override;              \
  };                                                                               \
  WidgetRef Name(PropsType props)

struct FlexProps {
  Axis direction = Axis::horizontal;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  std::optional<TextDirection> textDirection;  // the subtree's when unset
  VerticalDirection verticalDirection = VerticalDirection::down;
  TextBaseline textBaseline = TextBaseline::alphabetic;
  double spacing = 0;
  std::vector<WidgetRef> children;
  Key key;
};
UI_RENDER_WIDGET(Flex, RenderFlex, FlexProps);
WidgetRef Row(FlexProps props);     // direction: horizontal
WidgetRef Column(FlexProps props);  // direction: vertical

struct FlexibleProps {
  int flex = 1;
  FlexFit fit = FlexFit::loose;
  WidgetRef child;
  Key key;
};
class FlexibleWidget final : public ParentDataWidget {
public:
  explicit FlexibleWidget(FlexibleProps p) : ParentDataWidget(p.child, p.key), flex(p.flex), fit(p.fit) {}
  const int flex;
  const FlexFit fit;
  void applyParentData(RenderObject& renderObject) const override;
};
WidgetRef Flexible(FlexibleProps props);
// A flexible child that must fill its share.
WidgetRef Expanded(FlexibleProps props);
// Empty space that takes a share of a row or column.
WidgetRef Spacer(int flex = 1);

struct StackProps {
  AlignmentGeometry alignment = AlignmentDirectional::topStart();
  std::optional<TextDirection> textDirection;  // the subtree's when unset
  StackFit fit = StackFit::loose;
  bool clip = true;
  std::vector<WidgetRef> children;
  Key key;
};
UI_RENDER_WIDGET(Stack, RenderStack, StackProps);

struct PositionedProps {
  std::optional<double> left, top, right, bottom, width, height;
  WidgetRef child;
  Key key;
};
class PositionedWidget final : public ParentDataWidget {
public:
  explicit PositionedWidget(PositionedProps p)
      : ParentDataWidget(p.child, p.key), position{p.left, p.top, p.right, p.bottom, p.width, p.height} {}
  PositionedWidget(StackPosition position, WidgetRef child, Key key)
      : ParentDataWidget(std::move(child), std::move(key)), position(position) {}
  const StackPosition position;
  void applyParentData(RenderObject& renderObject) const override;
};
WidgetRef Positioned(PositionedProps props);

// Pinned to the start and end edges of the stack's text direction instead of left and right.
struct PositionedDirectionalProps {
  std::optional<double> start, top, end, bottom, width, height;
  WidgetRef child;
  Key key;
};
WidgetRef PositionedDirectional(PositionedDirectionalProps props);
// Pinned to all four edges (with the given insets).
WidgetRef PositionedFill(WidgetRef child, EdgeInsets insets = {});

struct AlignProps {
  AlignmentGeometry alignment = Alignment::center();
  std::optional<double> widthFactor, heightFactor;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(Align, RenderPositionedBox, AlignProps);
WidgetRef Center(AlignProps props);  // alignment is always the centre

struct PaddingProps {
  EdgeInsetsGeometry padding;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(Padding, RenderPadding, PaddingProps);

// A directional setting for `context`'s direction; a plain one as it is, without depending on it.
Alignment resolveAlignment(const AlignmentGeometry& alignment, BuildContext& context);
EdgeInsets resolveInsets(const EdgeInsetsGeometry& insets, BuildContext& context);

struct SizedBoxProps {
  std::optional<double> width, height;  // kInfinity fills the parent
  WidgetRef child;
  Key key;
};
WidgetRef SizedBox(SizedBoxProps props);

struct ConstrainedBoxProps {
  BoxConstraints constraints;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(ConstrainedBox, RenderConstrainedBox, ConstrainedBoxProps);

struct LimitedBoxProps {
  double maxWidth = kInfinity, maxHeight = kInfinity;  // used only where the parent is unbounded
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(LimitedBox, RenderLimitedBox, LimitedBoxProps);

struct DecoratedBoxProps {
  BoxDecoration decoration;
  DecorationPosition position = DecorationPosition::background;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(DecoratedBox, RenderDecoratedBox, DecoratedBoxProps);

// Keeps its child's painting in a layer of its own: a part that changes often (or never) apart
// from what surrounds it.
struct RepaintBoundaryProps {
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(RepaintBoundary, RenderRepaintBoundary, RepaintBoundaryProps);

struct OpacityProps {
  double opacity = 1;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(Opacity, RenderOpacity, OpacityProps);

struct TransformProps {
  Matrix4 transform;
  Offset origin;
  std::optional<Alignment> alignment;
  bool transformHitTests = true;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(Transform, RenderTransform, TransformProps);

struct ClipRRectProps {
  BorderRadius borderRadius;
  std::optional<Rect> clipRect;  // the box's bounds when unset
  bool inverted = false;         // keep what lies outside instead
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(ClipRRect, RenderClipRRect, ClipRRectProps);

struct ClipRectProps {
  std::optional<Rect> clipRect;
  bool inverted = false;
  WidgetRef child;
  Key key;
};
WidgetRef ClipRect(ClipRectProps props);

struct CustomPaintProps {
  std::shared_ptr<CustomPainter> painter;
  std::shared_ptr<CustomPainter> foregroundPainter;
  Size size;  // preferred size without a child
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(CustomPaint, RenderCustomPaint, CustomPaintProps);

struct OffstageProps {
  bool offstage = true;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(Offstage, RenderOffstage, OffstageProps);

struct IgnorePointerProps {
  bool ignoring = true;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(IgnorePointer, RenderIgnorePointer, IgnorePointerProps);

struct MetaDataProps {
  std::any metaData;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(MetaData, RenderMetaData, MetaDataProps);

struct SizeReporterProps {
  std::function<void(Size)> onSize;  // after every layout of the box
  WidgetRef child;
  Key key;
};
UI_RENDER_WIDGET(SizeReporter, RenderSizeReporter, SizeReporterProps);

struct CustomSingleChildLayoutProps {
  std::shared_ptr<const SingleChildLayoutDelegate> delegate;
  WidgetRef child;
  Key key;
};
class CustomSingleChildLayoutWidget final : public RenderObjectWidget {
public:
  explicit CustomSingleChildLayoutWidget(CustomSingleChildLayoutProps p) : RenderObjectWidget(p.key), props(std::move(p)) {}
  const CustomSingleChildLayoutProps props;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
  std::span<const WidgetRef> childWidgets() const override;
};
WidgetRef CustomSingleChildLayout(CustomSingleChildLayoutProps props);

// Padding, decoration, size constraints, margin and alignment in one.
struct ContainerProps {
  std::optional<AlignmentGeometry> alignment;
  std::optional<EdgeInsetsGeometry> padding;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  std::optional<double> width, height;
  std::optional<BoxConstraints> constraints;
  std::optional<EdgeInsetsGeometry> margin;
  std::optional<Matrix4> transform;
  WidgetRef child;
  Key key;
};
class ContainerWidget final : public StatelessWidget {
public:
  explicit ContainerWidget(ContainerProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const ContainerProps props;
  WidgetRef build(BuildContext& context) const override;
};
WidgetRef Container(ContainerProps props);

#undef UI_RENDER_WIDGET

}  // namespace ui
