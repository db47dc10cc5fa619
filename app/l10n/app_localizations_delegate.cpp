/*
 * Picks the text table for a locale from the generated list and hands it to the toolkit as a
 * future that is already complete. A failed lookup travels in that future too.
 */
#include "app/l10n/app_localizations_delegate.h"

#include "app/l10n/app_localizations_languages.h"

namespace vellora {

// Two passes, so that an exact script match wins wherever it stands in the list: "zh" with "Hant"
// takes that table, while "zh" with "Hans" falls through to plain "zh".
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale, LocalizationWarn warn) {
  const auto tables = appLocalizationsTables();
  for (const auto& table : tables)
    if (!table.script.empty() && table.language == locale.languageCode() && table.script == locale.scriptCode())
      return table.create(std::move(warn));
  for (const auto& table : tables)
    if (table.script.empty() && table.language == locale.languageCode()) return table.create(std::move(warn));
  throw UnsupportedLocaleError("AppLocalizations.delegate failed to load unsupported locale \"" + locale.toString() +
                               "\". This is a fault of the generator of the localization code; please report it.");
}

AppLocalizationsDelegate::AppLocalizationsDelegate(LocalizationWarn warn) : _warn(std::move(warn)) {}

// Same test as the second pass of lookupAppLocalizations, so a supported locale is sure to find a
// table there.
bool AppLocalizationsDelegate::isSupported(const Locale& locale) const {
  for (const auto& table : appLocalizationsTables())
    if (table.script.empty() && table.language == locale.languageCode()) return true;
  return false;
}

ui::Future<std::shared_ptr<const AppLocalizations>> AppLocalizationsDelegate::load(const Locale& locale) const {
  using Result = ui::Future<std::shared_ptr<const AppLocalizations>>;
  try {
    return Result::value(std::shared_ptr<const AppLocalizations>(lookupAppLocalizations(locale, _warn)));
  } catch (...) {
    return Result::error(std::current_exception());
  }
}

}  // namespace vellora
