#include "app/home/home_views.h"

#include "app/home/home_tab.h"
#include "toolkit/widgets/text.h"

namespace vellora {

ui::WidgetRef HomeTabContentsContainer(std::shared_ptr<HomeTab> tab) { return tab->activeMode().contents(); }

ui::WidgetRef DefaultModeContents() { return ui::Text("Home"); }

ui::WidgetRef HomeToolPage(const HomeMode& mode) { return ui::Text(mode.label()); }

}  // namespace vellora
