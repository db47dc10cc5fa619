// The pieces the generated text tables build their messages from: number text, joining, and the
// choice of a plural form by the CLDR rules of the table's locale (through ICU).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vellora {

enum class PluralForm { zero, one, two, few, many, other };

// A set of forms a message gives, as bits.
struct PluralForms {
  static constexpr unsigned zero = 1u << 0;
  static constexpr unsigned one = 1u << 1;
  static constexpr unsigned two = 1u << 2;
  static constexpr unsigned few = 1u << 3;
  static constexpr unsigned many = 1u << 4;
  static constexpr unsigned other = 1u << 5;
};

// The CLDR plural category of a whole number in a locale ("zh_Hant" follows "zh"); `other` when
// ICU has no rules for it.
PluralForm pluralCategory(std::string_view localeName, long long count);

// The form a message with the forms `given` shows for `count`: an explicit zero, one or two form
// wins for 0, 1 and 2; otherwise the count's category, with two falling back to few, then other.
PluralForm choosePluralForm(std::string_view localeName, long long count, unsigned given);

// ASCII decimal digits, no grouping, whatever the locale.
std::string decimal(long long value);

std::string joinPieces(std::initializer_list<std::string_view> pieces);

}  // namespace vellora
