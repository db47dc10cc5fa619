// The shell's texts by key: from the localization scope of a view when there is one, else in
// the window's current language (titles and menus are also asked outside any view).
#pragma once

#include <string>
#include <string_view>

#include "toolkit/widgets/framework.h"

namespace vellora {

std::string shellText(ui::BuildContext* context, std::string_view key);

}  // namespace vellora
