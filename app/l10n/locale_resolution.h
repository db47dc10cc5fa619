// The choice of the window's language: the system's preferred locales (or the one the user chose)
// against the locales that have a text table.
#pragma once

#include <span>
#include <vector>

#include "app/l10n/locale.h"

namespace vellora {

// The locales with a text table: every language alone, then the script variants ("zh", "Hant").
std::vector<Locale> appSupportedLocales();

// The locale the window shows its texts in. `preferred` is in the user's order; empty when the
// system gives none. English always ends the list, so nothing unsupported is ever chosen.
Locale resolveAppLocale(std::span<const Locale> preferred, std::span<const Locale> supported);

// The application's own replacements ("no" -> "nb", "iw" -> "he", "in" -> "id") and Traditional
// Chinese for Chinese of Taiwan, Hong Kong and Macao written without a script. Used by the
// resolution; a locale that needs nothing comes back as it was.
Locale normalizeAppLocale(const Locale& locale);

// The supported locale that best matches the earliest preferred locale any of them matches: the
// same language, script and region; else the same language and script, or language and region;
// else the language alone, unless the next preferred locales of that language match closer. The
// first supported locale when nothing matches.
Locale basicLocaleListResolution(std::span<const Locale> preferred, std::span<const Locale> supported);

}  // namespace vellora
