/*
 * Turns menu descriptions into the JSON the host builds its native menus from, and finds the
 * intent behind a name the host uses. packMenu and packMenuItem call each other to follow submenus
 * down. Each item with an intent also gets the shortcut registered for that intent's class, split
 * into modifier bits and either a special key code or a character.
 */
#include "app/menu/native_menu.h"

#include <algorithm>
#include <cctype>

#include "app/base/app_context.h"
#include "app/l10n/app_localizations.h"
#include "app/menu/intents.h"
#include "toolkit/services/logical_keys.h"

namespace vellora {
namespace {

using K = ui::LogicalKeyboardKey;

// The host's codes of the keys without a character; 20 and 22 are never sent.
int specialKeyValue(K key) {
  // Values must not be 0, which is the result for a key that is not in the table.
  static constexpr struct {
    K key;
    int value;
  } kTable[] = {{K::f1, 1},         {K::f2, 2},          {K::f3, 3},         {K::f4, 4},          {K::f5, 5},
                {K::f6, 6},         {K::f7, 7},          {K::f8, 8},         {K::f9, 9},          {K::f10, 10},
                {K::f11, 11},       {K::f12, 12},        {K::backspace, 13}, {K::del, 14},        {K::arrowUp, 15},
                {K::arrowDown, 16}, {K::arrowLeft, 17},  {K::arrowRight, 18}, {K::insert, 19},    {K::home, 21},
                {K::end, 23},       {K::pageUp, 24},     {K::pageDown, 25}};
  for (const auto& entry : kTable) {
    if (entry.key == key) return entry.value;
  }
  return 0;
}

// Modifier bits as the host reads them: 1 is the command modifier, which is Control here.
int modifierBit(K key) {
  // Compares with the generic keys only, so callers pass the synonym of a left or right variant.
  if (key == K::control) return 1;
  if (key == K::shift) return 2;
  if (key == K::alt) return 4;
  if (key == K::meta) return 8;
  return 0;
}

void packShortcut(ui::Json& out, const ui::LogicalKeySet& keys) {
  int modifiers = 0;
  std::optional<K> key;
  // Control+Shift+S gives modifiers 1 | 2 = 3 and the key S. With more than one ordinary key, the
  // last one visited wins.
  for (K k : keys.keys()) {
    if (int bit = modifierBit(k.synonym())) modifiers |= bit;
    else key = k;
  }
  out.set("keyModifiers", modifiers);
  // A set of modifiers alone sends just the bits.
  if (!key) return;
  // Control+F5 sends modifiers 1 and special key 5, with no keyEquivalent.
  if (int special = specialKeyValue(*key)) {
    out.set("specialKey", special);
    return;
  }
  std::string label = key->keyLabel();
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::tolower(c); });
  out.set("keyEquivalent", label);
}

}  // namespace

std::string NativeMenuData::label(const AppLocalizations* localizations) const {
  if (!localizations || strId.empty()) return "";
  return std::string(localizations->getString(strId));
}

ui::IntentRef NativeMenuData::findIntent(const std::string& name) const {
  // Depth first in menu order, and the first match wins, returned with the arguments it was built
  // with. Items that carry only an intentName are not found.
  for (const NativeMenuItemData& item : items) {
    if (item.intent && intentClassName(*item.intent) == name) return item.intent;
    if (item.submenu) {
      if (ui::IntentRef found = item.submenu->findIntent(name)) return found;
    }
  }
  return nullptr;
}

ui::Json packMenuItem(const NativeMenuItemData& item, const AppLocalizations* localizations) {
  // A divider or a submenu returns early, so the item's other fields, its label included, are not
  // sent; a submenu brings its own label.
  if (item.isDivider) return ui::Json::object({{"isDivider", true}});
  if (item.submenu) return ui::Json::object({{"submenu", packMenu(*item.submenu, localizations)}});
  ui::Json out = ui::Json::object({{"label", item.label}});
  if (item.labelFontName) out.set("labelFontName", *item.labelFontName);
  // An explicit name takes precedence over the class name, but the shortcut below still follows
  // the intent object.
  if (item.intentName) out.set("intent", *item.intentName);
  else if (item.intent) out.set("intent", intentClassName(*item.intent));
  // Written only when they differ from an enabled, unchecked item.
  if (!item.enabled) out.set("enabled", false);
  if (item.checked) out.set("checked", true);
  if (item.intent) {
    // typeid of the dereferenced intent gives its actual class, not the base, so the shortcut is
    // matched by exact class.
    if (const ui::LogicalKeySet* keys = appContext().applicationShortcut(typeid(*item.intent))) packShortcut(out, *keys);
  }
  return out;
}

ui::Json packMenu(const NativeMenuData& menu, const AppLocalizations* localizations, bool isContextMenu) {
  ui::Json items = ui::Json::array();
  for (const NativeMenuItemData& item : menu.items) items.push_back(packMenuItem(item, localizations));
  return ui::Json::object({{"strId", menu.strId},
                           {"label", menu.label(localizations)},
                           {"items", std::move(items)},
                           {"isContextMenu", isContextMenu}});
}

}  // namespace vellora
