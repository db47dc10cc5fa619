/*
 * Implements the tab that shows one home mode, held as a copy of the table's entry. Later switches
 * go through setActiveMode(), which tells the listeners. props() stores only the mode's id, and
 * fromJSON() looks that id up again.
 */
#include "app/home/home_tab.h"

#include "app/actions/intent_dispatch.h"
#include "app/menu/intents.h"
#include "app/home/home_views.h"

namespace vellora {

HomeTab::HomeTab(std::optional<HomeMode> mode) : _activeMode(mode ? *mode : homeModes().front()) {}

std::shared_ptr<HomeTab> HomeTab::withIntent(const MyIntent& intent) {
  const HomeMode* mode = getHomeModeByIntentType(intentClassName(intent));
  return std::make_shared<HomeTab>(mode ? std::optional(*mode) : std::nullopt);
}

std::shared_ptr<HomeTab> HomeTab::fromJSON(const ui::Json& map) {
  const ui::Json& stored = map["mode"];
  // A missing or non-text "mode" takes the first mode's id, and an unknown id yields null; both
  // end in the first mode.
  const HomeMode* mode = getHomeModeById(stored.isString() ? stored.asString() : homeModes().front().id);
  return std::make_shared<HomeTab>(mode ? std::optional(*mode) : std::nullopt);
}

void HomeTab::setActiveMode(const HomeMode& mode) {
  _activeMode = mode;
  notifyListeners();
}

void HomeTab::switchModeWithIntent(const MyIntent& intent) {
  if (const HomeMode* mode = getHomeModeByIntentType(intentClassName(intent))) setActiveMode(*mode);
}

// at() throws for an index outside the table; -1 becomes a huge unsigned number and throws too.
void HomeTab::switchModeWithIndex(int index) { setActiveMode(homeModes().at(static_cast<std::size_t>(index))); }

ui::Json HomeTab::props() { return ui::Json::object({{"mode", _activeMode.id}}); }

ui::WidgetRef HomeTab::contents() {
  // shared_from_this() needs a tab owned by a shared_ptr, as the two factories above create it.
  return HomeTabContentsContainer(std::static_pointer_cast<HomeTab>(shared_from_this()));
}

}  // namespace vellora
