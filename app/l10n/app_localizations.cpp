/*
 * Finds a plain text by its key's name through a map from names to accessors, which the first
 * lookup fills from plainKeys().
 */
#include "app/l10n/app_localizations.h"

#include <iostream>
#include <string>

namespace vellora {

AppLocalizations::AppLocalizations(std::string localeName, LocalizationWarn warn)
    : _localeName(std::move(localeName)), _warn(std::move(warn)) {}

const AppLocalizations* AppLocalizations::of(const LocalizationsLookup& context) {
  return static_cast<const AppLocalizations*>(context.localizationsOf(typeid(AppLocalizations)));
}

std::string_view AppLocalizations::getString(std::string_view key) const {
  if (_keyMap.empty()) {
    // The map stores views of the names, so the characters behind plainKeys() must outlive this
    // table.
    for (const PlainKey& k : plainKeys()) _keyMap.emplace(k.name, k.accessor);
    ++_keyMapBuilds;
  }
  auto it = _keyMap.find(key);
  if (it == _keyMap.end()) {
    std::string message = "[Localization] Not found: " + std::string(key);
    if (_warn) {
      _warn(className(), message);
    } else {
      std::cerr << "[" << className() << "][WARN] " << message << "\n";
    }
    return {};
  }
  // The accessor is virtual, so this yields the language class's own text.
  return (this->*(it->second))();
}

}  // namespace vellora
