// The window object and its tab model for every view below the root view; dependents rebuild
// whenever the window notifies.
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

class ApplicationWindow;
class TabModel;

ui::WidgetRef WindowScope(ApplicationWindow& window, ui::WidgetRef child);

// The window of the nearest scope (registers a dependency); StateError without one.
ApplicationWindow& windowOf(ui::BuildContext& context);
// Its tab model, null while there is none (or the window has another kind).
TabModel* tabModelOf(ui::BuildContext& context);

}  // namespace vellora
