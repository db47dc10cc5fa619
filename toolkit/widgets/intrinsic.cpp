/*
 * Moves each set of props into a new widget of its kind.
 */
#include "toolkit/widgets/intrinsic.h"

namespace ui {

WidgetRef IntrinsicWidth(IntrinsicWidthProps props) { return make<IntrinsicWidthWidget>(std::move(props)); }

WidgetRef RotatedBox(RotatedBoxProps props) { return make<RotatedBoxWidget>(std::move(props)); }

}  // namespace ui
