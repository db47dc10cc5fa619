// What the application shell adds to the module's start in a window: the tab model with its
// document tabs, and the tab contents below the top band.
#pragma once

#include "app/main/startup.h"

namespace vellora {

StartupOptions applicationStartupOptions();

}  // namespace vellora
