// What the application shell adds to the module's start in a window: the tab model with its
// document tabs, the top band with the title bar and the tab bar, and the tab contents below it.
#pragma once

#include "app/main/startup.h"

namespace vellora {

StartupOptions applicationStartupOptions();

}  // namespace vellora
