// The font families that fontconfig knows.
#pragma once

#include <string>
#include <vector>

namespace gui {

// Every family name once, sorted without regard to case.
std::vector<std::string> FontFamilies();

// Whether fontconfig knows a family of exactly this name (case aside).
bool HasFontFamily(const std::string& family);

}  // namespace gui
