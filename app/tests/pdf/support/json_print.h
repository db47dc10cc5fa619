// Failed expectations over JSON show the JSON text, not the bytes of the value.
#pragma once

#include <ostream>

#include "toolkit/base/json.h"

namespace ui {
inline void PrintTo(const Json& value, std::ostream* out) { *out << value.toDisplayString(); }
}  // namespace ui
