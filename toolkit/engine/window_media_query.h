// The media query of the running instance's window: follows the platform dispatcher's metrics and
// system settings. runApp puts it above the root.
#pragma once

#include "toolkit/engine/platform_dispatcher.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/media_query.h"

namespace ui {

MediaQueryData mediaQueryDataOf(PlatformDispatcher& dispatcher);

// Without a dispatcher (outside an engine) the child gets the default data.
WidgetRef WindowMediaQuery(WidgetRef child);

}  // namespace ui
