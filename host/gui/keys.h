// Keys of the window state and of the stored window entries.
#pragma once

namespace gui::keys {

inline constexpr const char* VESK = "vesk";  // the module's saved state of a window
inline constexpr const char* RECT = "rect";
inline constexpr const char* OPEN_URLS = "openURLs";

}  // namespace gui::keys
