// The application's texts on the toolkit's localization scope: views reach the table with
// AppLocalizations::of(ContextLocalizations(context)) and the direction with ui::Directionality.
#pragma once

#include <memory>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "app/l10n/localizations_lookup.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// A build context as the text tables look up their scope.
class ContextLocalizations final : public LocalizationsLookup {
public:
  explicit ContextLocalizations(ui::BuildContext& context) : _context(context) {}
  const void* localizationsOf(std::type_index type) const override;

private:
  ui::BuildContext& _context;
};

// The table of the context's scope; outside any scope (a view shown on its own) the English table,
// made once into `fallback`.
const AppLocalizations& textsOf(ui::BuildContext& context, std::unique_ptr<AppLocalizations>& fallback);

struct LocalizationsScopeProps {
  Locale locale;
  ui::WidgetRef child;
};
// Loads the table of `locale` and puts the locale's direction around `child`. For a locale without
// a table the scope still takes the locale (and its direction); the texts stay in the table in
// use, English at first.
ui::WidgetRef LocalizationsScope(LocalizationsScopeProps props);

// The system's preferred locales, as the text tables name them.
std::vector<Locale> systemLocales();
// The locales the window can show, in the order offered to the resolution.
const std::vector<Locale>& applicationSupportedLocales();

}  // namespace vellora
