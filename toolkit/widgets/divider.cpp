/*
 * Both functions stretch a coloured box to infinity along one axis, inset it with padding and
 * centre it in a box of the given extent.
 */
#include "toolkit/widgets/divider.h"

#include "toolkit/widgets/basic.h"

namespace ui {
namespace {

WidgetRef line(const DividerProps& p) { return DecoratedBox({.decoration = {.color = p.color}}); }

}  // namespace

WidgetRef Divider(DividerProps p) {
  return SizedBox({.height = p.extent,
                   .child = Center({.child = Padding({.padding = EdgeInsetsDirectional::fromSTEB(p.indent, 0, p.endIndent, 0),
                                                      .child = SizedBox({.width = kInfinity, .height = p.thickness, .child = line(p)})})}),
                   .key = p.key});
}

WidgetRef VerticalDivider(DividerProps p) {
  // The insets are fixed to top and bottom here, so unlike those of the horizontal divider they do
  // not follow the text direction.
  return SizedBox({.width = p.extent,
                   .child = Center({.child = Padding({.padding = EdgeInsets{0, p.indent, 0, p.endIndent},
                                                      .child = SizedBox({.width = p.thickness, .height = kInfinity, .child = line(p)})})}),
                   .key = p.key});
}

}  // namespace ui
