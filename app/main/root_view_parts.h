// What the root view shows of the subsystems built on the core (the application shell and its
// controls); the start-up hands them in. Parts left unset are left out of the view.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/shortcuts.h"

namespace vellora {

class TabModel;

struct RootViewParts {
  // The application's shortcuts and its action table.
  std::function<ui::ShortcutMap()> shortcuts;
  std::function<ui::ActionMap()> actions;
  // The title and tab bar, and the selected tab's contents.
  std::function<ui::WidgetRef(TabModel* tabModel)> topBand;
  std::function<ui::WidgetRef(TabModel* tabModel)> tabContents;
  // The drop target's ripple animation of the given radius.
  std::function<ui::WidgetRef(double radius)> rippleAnimation;
  // Observers of the window's navigator beside the crash reporter's breadcrumbs and the tracer.
  std::vector<ui::NavigatorObserver*> navigatorObservers;
};

}  // namespace vellora
