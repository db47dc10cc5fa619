// The keyboard of the Linux host: X keysyms (what GDK reports) to logical keys. The Super key is
// Meta; the Parts' Command and Option keys are Control and Alt here, chosen where shortcuts are
// defined, not in this mapping.
#pragma once

#include <cstdint>

#include "toolkit/services/logical_keys.h"

namespace ui {

LogicalKeyboardKey logicalKeyFromKeysym(std::uint64_t keysym);

}  // namespace ui
