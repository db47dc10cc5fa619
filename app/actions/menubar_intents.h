// The menu bar: the host's item names resolved to intents (one shared intent per name), and the
// description of the module's menus that the host builds its menu bar from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/menu/native_menu.h"

namespace vellora {

// The table by host name, in a fresh map (the shell keeps the instance's copy).
std::map<std::string, ui::IntentRef> makeMenubarIntents();
// The running instance's intent for a host name, or null.
ui::IntentRef findMenubarIntent(const std::string& name);

// The module's menus of the menu bar, in order ("file" ... "help"); the host adds its own
// application and window menus.
std::vector<NativeMenuData> menubarMenus();
// The menus packed for the host.
ui::Json packMenubarMenus(const AppLocalizations* localizations);

}  // namespace vellora
