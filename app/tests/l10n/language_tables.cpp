/*
 * Builds a language table through locale resolution or directly from a code, and compares a
 * table's identity and menu-bar titles with an expected row.
 */
#include "app/tests/l10n/language_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "app/l10n/locale_resolution.h"

namespace vellora::testing {

std::unique_ptr<AppLocalizations> tableForTag(std::string_view tag) {
  const Locale preferred[] = {Locale::parse(std::string(tag))};
  return lookupAppLocalizations(resolveAppLocale(preferred, appSupportedLocales()));
}

std::unique_ptr<AppLocalizations> tableOf(std::string_view locale) {
  return lookupAppLocalizations(Locale(std::string(locale)));
}

void expectMenuBarTitles(const MenuBarCase& c) {
  SCOPED_TRACE(c.tag);
  auto t = tableForTag(c.tag);
  // A null table ends the check here, because the lines below dereference it; the trace above
  // names the tag in the failure.
  ASSERT_TRUE(t);
  EXPECT_EQ(t->className(), c.className);
  EXPECT_EQ(t->localeName(), c.localeName);
  EXPECT_EQ(t->file(), c.file);
  EXPECT_EQ(t->view(), c.view);
  EXPECT_EQ(t->editPDF(), c.editPDF);
  EXPECT_EQ(t->go(), c.go);
  EXPECT_EQ(t->window(), c.window);
  EXPECT_EQ(t->help(), c.help);
}

}  // namespace vellora::testing
