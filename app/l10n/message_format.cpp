/*
 * Picks plural forms and builds the small strings that messages are put together from.
 * choosePluralForm first tries the forms written for exactly 0, 1 and 2, then asks pluralCategory,
 * which gets a keyword from ICU and turns it back into the enum. No rules are kept between calls.
 */
#include "app/l10n/message_format.h"

#include <charconv>
#include <memory>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace vellora {

namespace {

// Relies on PluralForm and PluralForms keeping the same order: few is 3, which gives 1 << 3 = 8.
unsigned bit(PluralForm f) { return 1u << static_cast<unsigned>(f); }

}  // namespace

PluralForm pluralCategory(std::string_view localeName, long long count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(std::string(localeName).c_str()), status));
  if (U_FAILURE(status) || !rules) return PluralForm::other;
  // Whole numbers only: the double keeps every count a page number can be exactly.
  icu::UnicodeString keyword = rules->select(static_cast<double>(count));
  std::string name;
  keyword.toUTF8String(name);
  if (name == "zero") return PluralForm::zero;
  if (name == "one") return PluralForm::one;
  if (name == "two") return PluralForm::two;
  if (name == "few") return PluralForm::few;
  if (name == "many") return PluralForm::many;
  return PluralForm::other;
}

PluralForm choosePluralForm(std::string_view localeName, long long count, unsigned given) {
  auto has = [given](PluralForm f) { return (given & bit(f)) != 0; };
  if (count == 0 && has(PluralForm::zero)) return PluralForm::zero;
  if (count == 1 && has(PluralForm::one)) return PluralForm::one;
  if (count == 2 && has(PluralForm::two)) return PluralForm::two;
  PluralForm category = pluralCategory(localeName, count);
  // In Russian 21 has the category one and takes that form; 3 is few, so a message with only one
  // and other ends at other.
  if (has(category)) return category;
  if (category == PluralForm::two && has(PluralForm::few)) return PluralForm::few;
  return PluralForm::other;
}

std::string decimal(long long value) {
  // Room for the longest value, a minus sign and 19 digits, so the conversion cannot run out of
  // space.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, end);
}

std::string joinPieces(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (auto p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (auto p : pieces) out += p;
  return out;
}

}  // namespace vellora
