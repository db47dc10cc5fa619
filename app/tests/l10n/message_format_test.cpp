#include "app/l10n/message_format.h"

#include <gtest/gtest.h>

#include <climits>

namespace vellora {
namespace {

constexpr unsigned kOneOther = PluralForms::one | PluralForms::other;
constexpr unsigned kOneFewOther = PluralForms::one | PluralForms::few | PluralForms::other;
constexpr unsigned kOneFewManyOther = PluralForms::one | PluralForms::few | PluralForms::many | PluralForms::other;
constexpr unsigned kArabicForms = PluralForms::one | PluralForms::two | PluralForms::few | PluralForms::many | PluralForms::other;

TEST(PluralCategory, FollowsTheCldrRulesOfTheLocale) {
  struct Case {
    const char* locale;
    long long count;
    PluralForm category;
  };
  const Case cases[] = {
      {"en", 0, PluralForm::other}, {"en", 1, PluralForm::one}, {"en", 2, PluralForm::other},
      {"cs", 1, PluralForm::one}, {"cs", 3, PluralForm::few}, {"cs", 5, PluralForm::other},
      {"ar", 0, PluralForm::zero}, {"ar", 2, PluralForm::two}, {"ar", 103, PluralForm::few},
      {"ar", 111, PluralForm::many}, {"ar", 100, PluralForm::other}, {"ar", 102, PluralForm::other},
      {"uk", 21, PluralForm::one}, {"uk", 11, PluralForm::many}, {"uk", 22, PluralForm::few}, {"uk", 0, PluralForm::many},
      {"he", 2, PluralForm::two}, {"hi", 0, PluralForm::one}, {"id", 1, PluralForm::other},
      {"zh", 1, PluralForm::other}, {"zh_Hant", 1, PluralForm::other}, {"ja", 5, PluralForm::other},
  };
  for (const auto& c : cases) EXPECT_EQ(pluralCategory(c.locale, c.count), c.category) << c.locale << " " << c.count;
}

TEST(ChoosePluralForm, TakesExplicitFormsForZeroOneAndTwoThenTheCategory) {
  struct Case {
    const char* locale;
    unsigned given;
    long long count;
    PluralForm form;
  };
  const Case cases[] = {
      // English: 1 is one, every other count other, 0 included
      {"en", kOneOther, 1, PluralForm::one}, {"en", kOneOther, 0, PluralForm::other}, {"en", kOneOther, 2, PluralForm::other},
      // Czech: few for 2 to 4
      {"cs", kOneFewOther, 1, PluralForm::one}, {"cs", kOneFewOther, 2, PluralForm::few},
      {"cs", kOneFewOther, 4, PluralForm::few}, {"cs", kOneFewOther, 0, PluralForm::other},
      {"cs", kOneFewOther, 5, PluralForm::other}, {"cs", kOneFewOther, 22, PluralForm::other},
      // languages whose rules know only other still show the one-form for 1
      {"id", kOneOther, 1, PluralForm::one}, {"id", kOneOther, 0, PluralForm::other}, {"id", kOneOther, 2, PluralForm::other},
      {"zh_Hant", kOneOther, 1, PluralForm::one}, {"th", kOneOther, 7, PluralForm::other},
      // Hindi: 0 falls in the category one
      {"hi", kOneOther, 0, PluralForm::one}, {"hi", kOneOther, 2, PluralForm::other},
      // Hebrew: the category two without a two-form (and no few-form) takes other
      {"he", kOneOther, 2, PluralForm::other},
      // the category two without a two-form takes the few-form where there is one
      {"he", kOneFewOther, 2, PluralForm::few},
      // Arabic: 0 has no zero-form here, so other; 100 to 102 other
      {"ar", kArabicForms, 0, PluralForm::other}, {"ar", kArabicForms, 1, PluralForm::one},
      {"ar", kArabicForms, 2, PluralForm::two}, {"ar", kArabicForms, 3, PluralForm::few},
      {"ar", kArabicForms, 11, PluralForm::many}, {"ar", kArabicForms, 101, PluralForm::other},
      {"ar", kArabicForms | PluralForms::zero, 0, PluralForm::zero},
      // Ukrainian: never other for a whole count
      {"uk", kOneFewManyOther, 1, PluralForm::one}, {"uk", kOneFewManyOther, 3, PluralForm::few},
      {"uk", kOneFewManyOther, 5, PluralForm::many}, {"uk", kOneFewManyOther, 11, PluralForm::many},
      {"uk", kOneFewManyOther, 21, PluralForm::one}, {"uk", kOneFewManyOther, 0, PluralForm::many},
      // a locale ICU has no rules for follows the root rules: other
      {"xx", kOneOther, 5, PluralForm::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choosePluralForm(c.locale, c.count, c.given), c.form) << c.locale << " " << c.count;
}

TEST(Decimal, WritesAsciiDigitsWithoutGrouping) {
  EXPECT_EQ(decimal(0), "0");
  EXPECT_EQ(decimal(1234567), "1234567");
  EXPECT_EQ(decimal(-42), "-42");
  EXPECT_EQ(decimal(LLONG_MIN), "-9223372036854775808");
}

TEST(JoinPieces, ConcatenatesInOrder) {
  EXPECT_EQ(joinPieces({}), "");
  EXPECT_EQ(joinPieces({"Exporting ", "3", " of ", "12", "…"}), "Exporting 3 of 12…");
}

}  // namespace
}  // namespace vellora
