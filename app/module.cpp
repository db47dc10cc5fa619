// The shared library the host's toolkit engine loads once per window. The engine calls its entry
// (`ui_module_main`) on the window's new instance; everything else starts from there.
#include "app/app_state.h"
#include "app/main/shell_startup.h"
#include "toolkit/engine/module_entry.h"

extern "C" __attribute__((visibility("default"))) const char* vellora_app_module_name() { return "App"; }

UI_MODULE_ENTRY { vellora::main(vellora::applicationStartupOptions()); }
