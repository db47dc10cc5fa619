/*
 * Ties the application's text tables to the toolkit's localization scope. LocalizationsScope puts
 * a delegate for the tables above a child, and textsOf reads the table back from a view's context.
 * The two locale lists are what the resolution compares to pick the scope's locale.
 */
#include "app/l10n/localizations_widget.h"

#include "app/base/logger.h"
#include "app/l10n/app_localizations_delegate.h"
#include "toolkit/engine/platform_dispatcher.h"
#include "toolkit/widgets/localizations.h"

namespace vellora {

const void* ContextLocalizations::localizationsOf(std::type_index type) const {
  return ui::Localizations::resourceOf(_context, type);
}

const AppLocalizations& textsOf(ui::BuildContext& context, std::unique_ptr<AppLocalizations>& fallback) {
  if (const AppLocalizations* table = AppLocalizations::of(ContextLocalizations(context))) return *table;
  // The caller owns the English table, so the returned reference lasts only as long as `fallback`
  // keeps it.
  if (!fallback) fallback = lookupAppLocalizations(Locale("en"));
  return *fallback;
}

ui::WidgetRef LocalizationsScope(LocalizationsScopeProps props) {
  auto delegate = std::make_shared<const AppLocalizationsDelegate>(
      [](std::string_view tag, std::string_view message) { Logger::warn(message, tag); });
  // Has to come before the scope is made, because the delegate is moved into it there.
  if (!delegate->isSupported(props.locale)) Logger::warn("No text table for " + props.locale.toString(), "Localizations");
  return ui::make<ui::Localizations>(ui::LocalizationsProps{.locale = toUiLocale(props.locale),
                                                            .fallbackLocale = ui::Locale{.languageCode = "en"},
                                                            .delegates = {std::move(delegate)},
                                                            .child = std::move(props.child)});
}

std::vector<Locale> systemLocales() {
  std::vector<Locale> out;
  auto* dispatcher = ui::PlatformDispatcher::maybeOf();
  if (!dispatcher) return out;
  for (const ui::Locale& l : dispatcher->locales().value()) out.push_back(fromUiLocale(l));
  return out;
}

const std::vector<Locale>& applicationSupportedLocales() {
  static const std::vector<Locale> locales = [] {
    std::vector<Locale> out;
    for (const char* language : {"ar", "ca", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he",
                                 "hi", "hr", "hu", "id", "it", "ja", "ko", "ms", "nb", "nl", "pl",
                                 "pt", "ro", "ru", "sk", "sv", "th", "tr", "uk", "vi", "zh"})
      out.emplace_back(language);
    // A preference of zh_TW is normalized to zh_Hant_TW, which scores 2 against this entry and 1
    // against plain "zh", so it gets the Traditional table.
    out.emplace_back("zh", "Hant");
    return out;
  }();
  return locales;
}

}  // namespace vellora
