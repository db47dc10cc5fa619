#include "app/workspace/arena/layers/element_layers.h"

#include "toolkit/widgets/basic.h"

namespace vellora {

// An empty box takes no pointer: everything reaches the root layer.
ui::WidgetRef DocumentScrollViewIndicatorLayer::build(ui::BuildContext&) const { return ui::SizedBox({}); }

}  // namespace vellora
