/*
 * Tries the view's scope, then the window's locale, then, without a window or a chosen locale, the
 * one resolved from the system's.
 */
#include "app/controls/shell_texts.h"

#include "app/base/app_context.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/localizations_widget.h"
#include "app/window/application_window.h"

namespace vellora {

std::string shellText(ui::BuildContext* context, std::string_view key) {
  if (context) {
    if (const AppLocalizations* texts = AppLocalizations::of(ContextLocalizations(*context))) {
      return std::string(texts->getString(key));
    }
  }
  std::optional<Locale> chosen;
  if (AppContext* state = currentAppContext(); state && state->hasWindow()) chosen = win().locale().value();
  const Locale locale = chosen ? *chosen : resolveAppLocale(systemLocales(), applicationSupportedLocales());
  std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(locale);
  // The text is copied before the table is destroyed on return. If no table exists for the locale,
  // the key itself is returned.
  return texts ? std::string(texts->getString(key)) : std::string(key);
}

}  // namespace vellora
