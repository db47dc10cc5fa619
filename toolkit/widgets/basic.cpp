/*
 * Connects the basic widgets to their render objects. For most of them a factory function moves
 * the props into a widget, and configure copies those props into the render object through its
 * setters, resolving direction-dependent values against the context on the way. Flexible and
 * Positioned have no render object of their own here and write into the parent data of their
 * child's instead. A few, such as SizedBox, Center and Container, are only combinations of the
 * others.
 */
#include "toolkit/widgets/basic.h"

namespace ui {

// Only directional settings depend on the subtree's direction, so plain ones never rebuild on it.
Alignment resolveAlignment(const AlignmentGeometry& alignment, BuildContext& context) {
  return alignment.start == 0 ? Alignment{alignment.x, alignment.y} : alignment.resolve(Directionality::of(context));
}

EdgeInsets resolveInsets(const EdgeInsetsGeometry& insets, BuildContext& context) {
  // Both sides must be zero to skip the lookup: a left of 8 is final as it stands, but a start of
  // 8 becomes left or right only once the direction is known.
  if (insets.start == 0 && insets.end == 0) return {insets.left, insets.top, insets.right, insets.bottom};
  return insets.resolve(Directionality::of(context));
}

// A textDirection given in the props wins over the one from the surrounding Directionality.
void FlexWidget::configure(RenderFlex& r, BuildContext& context) const {
  r.setConfig({.direction = props.direction, .mainAxisAlignment = props.mainAxisAlignment,
               .mainAxisSize = props.mainAxisSize, .crossAxisAlignment = props.crossAxisAlignment,
               .textDirection = props.textDirection.value_or(Directionality::of(context)),
               .verticalDirection = props.verticalDirection,
               .textBaseline = props.textBaseline, .spacing = props.spacing});
}
WidgetRef Flex(FlexProps props) { return make<FlexWidget>(std::move(props)); }
// Overwrites any direction the caller set in the props, as Column does too.
WidgetRef Row(FlexProps props) {
  props.direction = Axis::horizontal;
  return Flex(std::move(props));
}
WidgetRef Column(FlexProps props) {
  props.direction = Axis::vertical;
  return Flex(std::move(props));
}

// The flex values live on the child but are read by the flex parent, so it is the parent that must
// lay out again. Under another kind of parent the cast yields null and the call does nothing;
// unchanged values return early and cost no layout.
void FlexibleWidget::applyParentData(RenderObject& renderObject) const {
  auto* pd = dynamic_cast<FlexParentData*>(renderObject.parentData());
  if (!pd || (pd->flex == flex && pd->fit == fit)) return;
  pd->flex = flex;
  pd->fit = fit;
  if (renderObject.parent()) renderObject.parent()->markNeedsLayout();
}
WidgetRef Flexible(FlexibleProps props) { return make<FlexibleWidget>(std::move(props)); }
// The fit is overwritten, so Expanded always fills its share even if the caller passed a loose
// one.
WidgetRef Expanded(FlexibleProps props) {
  props.fit = FlexFit::tight;
  return Flexible(std::move(props));
}
// The box asks for no space itself; the tight fit stretches it to the share its flex factor earns,
// which pushes the neighbours apart.
WidgetRef Spacer(int flex) { return Expanded({.flex = flex, .child = SizedBox({.width = 0, .height = 0})}); }

void StackWidget::configure(RenderStack& r, BuildContext& context) const {
  r.setConfig({.alignment = props.alignment,
               .textDirection = props.textDirection.value_or(Directionality::of(context)),
               .fit = props.fit,
               .clip = props.clip});
}
WidgetRef Stack(StackProps props) { return make<StackWidget>(std::move(props)); }

// Works as FlexibleWidget does, with the stack as the parent that reads the position. Comparing
// first matters for animated positions, where a rebuild that leaves the position alone should not
// cost a layout.
void PositionedWidget::applyParentData(RenderObject& renderObject) const {
  auto* pd = dynamic_cast<StackParentData*>(renderObject.parentData());
  if (!pd || pd->position == position) return;
  pd->position = position;
  if (renderObject.parent()) renderObject.parent()->markNeedsLayout();
}
WidgetRef Positioned(PositionedProps props) { return make<PositionedWidget>(std::move(props)); }
// Leaves left and right unset and passes start and end on as they are; the stack gets its text
// direction separately, in its own configure.
WidgetRef PositionedDirectional(PositionedDirectionalProps props) {
  return make<PositionedWidget>(StackPosition{.top = props.top, .bottom = props.bottom, .width = props.width,
                                              .height = props.height, .start = props.start, .end = props.end},
                                std::move(props.child), std::move(props.key));
}
// Setting all four edges and no width or height makes the child's size follow from the stack's,
// less the insets.
WidgetRef PositionedFill(WidgetRef child, EdgeInsets insets) {
  return Positioned({.left = insets.left, .top = insets.top, .right = insets.right, .bottom = insets.bottom,
                     .child = std::move(child)});
}

void AlignWidget::configure(RenderPositionedBox& r, BuildContext& context) const {
  r.setConfig({.alignment = resolveAlignment(props.alignment, context), .widthFactor = props.widthFactor, .heightFactor = props.heightFactor});
}
WidgetRef Align(AlignProps props) { return make<AlignWidget>(std::move(props)); }
// Any alignment in the props is replaced, while the size factors are kept.
WidgetRef Center(AlignProps props) {
  props.alignment = Alignment::center();
  return Align(std::move(props));
}

void PaddingWidget::configure(RenderPadding& r, BuildContext& context) const {
  r.setPadding(resolveInsets(props.padding, context));
}
WidgetRef Padding(PaddingProps props) { return make<PaddingWidget>(std::move(props)); }

// A ConstrainedBox in disguise: a given width or height becomes a tight constraint, and an unset
// one leaves that axis to the parent's constraints.
WidgetRef SizedBox(SizedBoxProps props) {
  return ConstrainedBox({.constraints = BoxConstraints::tightFor(props.width, props.height),
                         .child = std::move(props.child), .key = std::move(props.key)});
}

void ConstrainedBoxWidget::configure(RenderConstrainedBox& r, BuildContext&) const {
  r.setAdditionalConstraints(props.constraints);
}
WidgetRef ConstrainedBox(ConstrainedBoxProps props) { return make<ConstrainedBoxWidget>(std::move(props)); }

void LimitedBoxWidget::configure(RenderLimitedBox& r, BuildContext&) const { r.setLimits(props.maxWidth, props.maxHeight); }
WidgetRef LimitedBox(LimitedBoxProps props) { return make<LimitedBoxWidget>(std::move(props)); }

void DecoratedBoxWidget::configure(RenderDecoratedBox& r, BuildContext&) const {
  r.setDecoration(props.decoration);
  r.setPosition(props.position);
}
WidgetRef DecoratedBox(DecoratedBoxProps props) { return make<DecoratedBoxWidget>(std::move(props)); }

// Nothing to copy, because the widget has no settings that reach the render object; its presence
// in the tree is the whole effect.
void RepaintBoundaryWidget::configure(RenderRepaintBoundary&, BuildContext&) const {}
WidgetRef RepaintBoundary(RepaintBoundaryProps props) { return make<RepaintBoundaryWidget>(std::move(props)); }

void OpacityWidget::configure(RenderOpacity& r, BuildContext&) const { r.setOpacity(props.opacity); }
WidgetRef Opacity(OpacityProps props) { return make<OpacityWidget>(std::move(props)); }

void TransformWidget::configure(RenderTransform& r, BuildContext&) const {
  r.setConfig({.transform = props.transform, .origin = props.origin, .alignment = props.alignment,
               .transformHitTests = props.transformHitTests});
}
WidgetRef Transform(TransformProps props) { return make<TransformWidget>(std::move(props)); }

void ClipRRectWidget::configure(RenderClipRRect& r, BuildContext&) const {
  r.setConfig({.borderRadius = props.borderRadius, .clipRect = props.clipRect, .inverted = props.inverted});
}
WidgetRef ClipRRect(ClipRRectProps props) { return make<ClipRRectWidget>(std::move(props)); }
// The same widget as ClipRRect with the border radius left at its default, so both share one
// render object type and a change there affects both.
WidgetRef ClipRect(ClipRectProps props) {
  return ClipRRect({.clipRect = props.clipRect, .inverted = props.inverted, .child = std::move(props.child),
                    .key = std::move(props.key)});
}

void CustomPaintWidget::configure(RenderCustomPaint& r, BuildContext&) const {
  r.setConfig({.painter = props.painter, .foregroundPainter = props.foregroundPainter, .preferredSize = props.size});
}
WidgetRef CustomPaint(CustomPaintProps props) { return make<CustomPaintWidget>(std::move(props)); }

void OffstageWidget::configure(RenderOffstage& r, BuildContext&) const { r.setOffstage(props.offstage); }
WidgetRef Offstage(OffstageProps props) { return make<OffstageWidget>(std::move(props)); }

void IgnorePointerWidget::configure(RenderIgnorePointer& r, BuildContext&) const { r.setIgnoring(props.ignoring); }
WidgetRef IgnorePointer(IgnorePointerProps props) { return make<IgnorePointerWidget>(std::move(props)); }

// The data is stored by plain assignment, which asks for neither layout nor paint; only the
// behaviour goes through a setter.
void MetaDataWidget::configure(RenderMetaData& r, BuildContext&) const {
  r.metaData = props.metaData;
  r.setBehavior(props.behavior);
}
WidgetRef MetaData(MetaDataProps props) { return make<MetaDataWidget>(std::move(props)); }

void SizeReporterWidget::configure(RenderSizeReporter& r, BuildContext&) const { r.setOnSize(props.onSize); }
WidgetRef SizeReporter(SizeReporterProps props) { return make<SizeReporterWidget>(std::move(props)); }

// Written out instead of using configure, because this render object takes its delegate in the
// constructor. Creation and update must therefore both pass the delegate on.
std::unique_ptr<RenderObject> CustomSingleChildLayoutWidget::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderCustomSingleChildLayoutBox>(props.delegate);
}
// The cast relies on the framework handing back only the object that createRenderObject made for a
// widget of this type.
void CustomSingleChildLayoutWidget::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderCustomSingleChildLayoutBox&>(r).setDelegate(props.delegate);
}
// The span points at the widget's own child field, so it is valid only as long as the widget. With
// no child it is empty and does not hold a null entry.
std::span<const WidgetRef> CustomSingleChildLayoutWidget::childWidgets() const {
  return props.child ? std::span<const WidgetRef>(&props.child, 1) : std::span<const WidgetRef>();
}
WidgetRef CustomSingleChildLayout(CustomSingleChildLayoutProps props) {
  return make<CustomSingleChildLayoutWidget>(std::move(props));
}

// Wraps the child from the inside out, adding a layer only for settings that are present, so the
// order of the lines below is the order of nesting. With width 100, padding 10 and margin 5 on
// every side and room to spare, the child gets 80, the painted box is 100 and the whole takes 110.
WidgetRef ContainerWidget::build(BuildContext&) const {
  const ContainerProps& p = props;
  WidgetRef current = p.child;
  // Tight constraints already fix the size, so no filler is needed then. In the filler, the zero
  // limits apply only on an axis without a bound; on a bounded one the expanding box inside takes
  // all there is.
  if (!current && (!p.constraints || !p.constraints->isTight())) {
    // An empty container fills what it is given (or shrinks when unbounded).
    current = LimitedBox({.maxWidth = 0, .maxHeight = 0, .child = ConstrainedBox({.constraints = BoxConstraints::expand()})});
  }
  if (p.alignment) current = Align({.alignment = *p.alignment, .child = current});
  // Padding goes on before the colour and decoration, so these also cover the padded area.
  if (p.padding) current = Padding({.padding = *p.padding, .child = current});
  if (p.color) current = DecoratedBox({.decoration = {.color = p.color}, .child = current});
  if (p.decoration) current = DecoratedBox({.decoration = *p.decoration, .child = current});
  std::optional<BoxConstraints> c = p.constraints;
  if (p.width || p.height) {
    BoxConstraints size = BoxConstraints::tightFor(p.width, p.height);
    // The explicit size has to stay within the constraints: a width of 200 with a maximum width of
    // 150 ends up as 150. Without constraints the size is used alone.
    c = c ? size.enforce(*c) : size;
  }
  if (c) current = ConstrainedBox({.constraints = *c, .child = current});
  // Outside the sizing and painting layers, so the margin adds to the width and height and stays
  // unpainted.
  if (p.margin) current = Padding({.padding = *p.margin, .child = current});
  // Outermost, so the margin is transformed along with the rest.
  if (p.transform) current = Transform({.transform = *p.transform, .child = current});
  return current;
}
WidgetRef Container(ContainerProps props) { return make<ContainerWidget>(std::move(props)); }

}  // namespace ui
