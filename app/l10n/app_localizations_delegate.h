// The text tables for the toolkit's localization machinery: which locales have a table and how a
// table is made for a locale. The root view installs one delegate per window.
#pragma once

#include <memory>
#include <stdexcept>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/localizations.h"

namespace vellora {

struct UnsupportedLocaleError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A new table for the locale: Traditional Chinese for "zh" with the script "Hant", else the table
// of the locale's language; region and other scripts play no part. UnsupportedLocaleError for a
// language without a table.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale, LocalizationWarn warn = {});

class AppLocalizationsDelegate final : public ui::LocalizationsDelegate<AppLocalizations> {
public:
  // `warn` goes to every table the delegate loads.
  explicit AppLocalizationsDelegate(LocalizationWarn warn = {});

  // Whether the locale's language has a table; script and region are not consulted.
  bool isSupported(const Locale& locale) const;
  // Already complete when returned, so the first frame in a new language has its texts.
  ui::Future<std::shared_ptr<const AppLocalizations>> load(const Locale& locale) const;
  // The same for the toolkit's localization scope. Tables never change, so a new delegate never
  // asks for a reload.
  bool isSupported(const ui::Locale& locale) const override { return isSupported(fromUiLocale(locale)); }
  ui::Future<std::shared_ptr<const AppLocalizations>> load(const ui::Locale& locale) const override {
    return load(fromUiLocale(locale));
  }

private:
  LocalizationWarn _warn;
};

}  // namespace vellora
