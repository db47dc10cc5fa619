// What the language-table tests share: a table reached the way the program reaches it, and the
// menu-bar titles every table must give.
#pragma once

#include <memory>
#include <string_view>

#include "app/l10n/app_localizations_delegate.h"

namespace vellora::testing {

// The table the program shows for a locale as the system or the preferences give it.
std::unique_ptr<AppLocalizations> tableForTag(std::string_view tag);
// The table of exactly `locale`, without resolution.
std::unique_ptr<AppLocalizations> tableOf(std::string_view locale);

struct MenuBarCase {
  const char* tag;  // as the system or the preferences give it
  std::string_view className, localeName;
  // the menu-bar titles
  std::string_view file, view, editPDF, go, window, help;
};

// The table `c.tag` resolves to, and its menu-bar titles.
void expectMenuBarTitles(const MenuBarCase& c);

}  // namespace vellora::testing
