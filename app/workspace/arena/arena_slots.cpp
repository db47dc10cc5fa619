#include "app/workspace/arena/arena_slots.h"

#include "toolkit/widgets/basic.h"

namespace vellora {

// Nothing selected has a bar yet: the container lets the pointer through.
ui::WidgetRef FloatingbarContainer::build(ui::BuildContext&) const { return ui::SizedBox({}); }

}  // namespace vellora
