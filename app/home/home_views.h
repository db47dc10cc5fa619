// The home tab's page: the mode list beside the active mode's page; the Home view with Open, New
// and the recent files; and the page of a whole-file tool.
#pragma once

#include <memory>

#include "app/home/home_mode.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class HomeTab;

ui::WidgetRef HomeTabContentsContainer(std::shared_ptr<HomeTab> tab);
ui::WidgetRef DefaultModeContents();
// The tool's title over an empty page, until the tool's own page exists.
ui::WidgetRef HomeToolPage(const HomeMode& mode);

}  // namespace vellora
