// Menus the host shows natively (context menus and the menu bar): a description of entries with
// their intents, packed into the JSON the host reads, and the search for the entry the user chose.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/json.h"
#include "toolkit/widgets/actions.h"

namespace vellora {

class AppLocalizations;
struct NativeMenuData;

struct NativeMenuItemData {
  bool isDivider = false;
  std::string label;
  std::optional<std::string> labelFontName;
  ui::IntentRef intent;
  // Sent instead of the intent's class name.
  std::optional<std::string> intentName;
  bool enabled = true;
  bool checked = false;
  std::shared_ptr<const NativeMenuData> submenu;

  static NativeMenuItemData divider() { return {.isDivider = true}; }
};

struct NativeMenuData {
  // The menu's identifier and the key of its localized title; "" for context menus.
  std::string strId;
  std::vector<NativeMenuItemData> items;

  // The title in `localizations`' language; "" for a key the table does not have.
  std::string label(const AppLocalizations* localizations) const;
  // The intent of the first entry, depth first in display order, whose intent's class is `name`.
  ui::IntentRef findIntent(const std::string& name) const;
};

// The menu object of the host's menu description.
ui::Json packMenu(const NativeMenuData& menu, const AppLocalizations* localizations, bool isContextMenu = false);
ui::Json packMenuItem(const NativeMenuItemData& item, const AppLocalizations* localizations);

// A context menu's own action for the entries of intent class I.
template <class I>
std::pair<const std::type_index, ui::ActionRef> menuAction(std::function<void()> run) {
  return ui::actionFor<I>(std::make_shared<ui::CallbackAction<I>>([run = std::move(run)](const I&) {
    run();
    return std::any();
  }));
}

}  // namespace vellora
