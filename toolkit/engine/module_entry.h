// The entry point of a module library. The engine calls it once, on the module's new instance
// (which is then the running one, so PlatformDispatcher::of() answers). A module defines it with
//
//   UI_MODULE_ENTRY { ... }
//
// The library leaves the toolkit's symbols undefined: they come from the program that loads it,
// so module and engine share one toolkit (and one notion of the running instance).
#pragma once

namespace ui {

using ModuleEntry = void (*)();
inline constexpr const char* kModuleEntrySymbol = "ui_module_main";

}  // namespace ui

#define UI_MODULE_ENTRY extern "C" __attribute__((visibility("default"))) void ui_module_main()
