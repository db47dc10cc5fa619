/*
 * Checks the writing and reading of PDF dates and the plain text forms of a date. Writing works on
 * fields with a fixed zone offset, so the results do not depend on the machine's zone. Parsing
 * returns an empty value for text it refuses and logs a warning, which is why those tests need the
 * app fixture.
 */
#include "app/base/pdf_date.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/base/logger.h"
#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

using PDFDateTest = testing::AppTest;

TEST(PDFDateFormat, ZoneOffsets) {
  struct Case {
    int offset;
    const char* expected;
  };
  // Offsets are in minutes. The sign is written once and the rest split without it: -150 is 150 =
  // 2 * 60 + 30, which gives "-02'30".
  const Case cases[] = {
      {0, "D:20240102030405+00'00"},
      {330, "D:20240102030405+05'30"},
      {-480, "D:20240102030405-08'00"},
      {-150, "D:20240102030405-02'30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PDFDate::toPDFDate(DateTime::withOffset(2024, 1, 2, 3, 4, 5, c.offset)), c.expected);
  }
}

TEST(PDFDateFormat, ShortStringAndDate) {
  // The fields are printed as given; the offset of 60 shifts nothing.
  const DateTime dt = DateTime::withOffset(2024, 11, 9, 7, 5, 3, 60);
  EXPECT_EQ(PDFDate::toShortString(dt), "2024-11-09 07:05");
  EXPECT_EQ(PDFDate::date(dt), "2024-11-09");
}

TEST_F(PDFDateTest, ParseFindsTheDateAnywhere) {
  auto dt = PDFDate::tryParsePDFDate("created D:20231231235959+08'00");
  ASSERT_TRUE(dt);
  EXPECT_EQ(PDFDate::toShortString(*dt), "2023-12-31 23:59");
  EXPECT_EQ(dt->second, 0);  // seconds and zone are ignored
  EXPECT_TRUE(app.printed.empty());
}

TEST_F(PDFDateTest, ParseCarriesOverFieldsOutOfRange) {
  // Month 13 of 2024 carries over into January 2025 instead of being refused.
  auto dt = PDFDate::tryParsePDFDate("D:202413010000");
  ASSERT_TRUE(dt);
  EXPECT_EQ(PDFDate::date(*dt), "2025-01-01");
}

TEST_F(PDFDateTest, ParseRefusesShortDatesWithAWarning) {
  // Ten digits end at the hour. The test above shows that twelve, down to the minutes, are enough.
  EXPECT_FALSE(PDFDate::tryParsePDFDate("D:2023123123"));
  EXPECT_FALSE(PDFDate::tryParsePDFDate(""));
  ASSERT_EQ(app.printed.size(), 2u);
  EXPECT_THAT(Logger::recentLines()[0], ::testing::EndsWith("[WARN] Invalid PDF Date: D:2023123123"));
}

TEST(DateTimeTest, StandardString) {
  DateTime dt = DateTime::withOffset(2024, 1, 2, 3, 4, 5, 0);
  dt.millisecond = 6;
  EXPECT_EQ(dt.toStandardString(), "2024-01-02 03:04:05.006");
  // Microseconds appear once they are not zero, as three more digits after the milliseconds.
  dt.microsecond = 7;
  EXPECT_EQ(dt.toStandardString(), "2024-01-02 03:04:05.006007");
}

}  // namespace
}  // namespace vellora
