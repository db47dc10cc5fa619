// The shared library the host's toolkit engine loads once per window.
#include "app/app_state.h"

extern "C" __attribute__((visibility("default"))) const char* vellora_app_module_name() { return "App"; }
