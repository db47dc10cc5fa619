/*
 * Pins down how the host reads and writes JSON and where each function throws or recovers.
 * ParseJSON answers bad text with a fallback where ParseLimitedJSON throws, and DumpJSON replaces
 * bad UTF-8 where DumpJSONStrict throws. The checked readers refuse a number rather than round or
 * clip it.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>

#include "fileio/json_limits.h"
#include "host/gui/json.h"

namespace gui {
namespace {

TEST(ParseJSON, NullGivesTheFallbackAndOtherValuesStay) {
  EXPECT_EQ(ParseJSON("null", {{"a", 1}}), json({{"a", 1}}));
  // Only null is swapped for the fallback; an empty array is a value of its own and stays.
  EXPECT_EQ(ParseJSON("[]", {{"a", 1}}), json::array());
  EXPECT_EQ(ParseJSON("{\"x\":false}", json()), json({{"x", false}}));
}

TEST(ParseJSON, MalformedTextIsReportedAndGivesTheFallback) {
  ::testing::internal::CaptureStderr();
  const json value = ParseJSON("{", {{"fallback", true}});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(value, json({{"fallback", true}}));
  EXPECT_EQ(err.rfind("[EXCEPTION] ", 0), 0u) << err;
}

// Nested(2) gives "[[]]", so the depth equals the number of opening brackets.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseLimitedJSON, NestingStopsAtTheLimit) {
  EXPECT_TRUE(ParseLimitedJSON(Nested(fileio::kMaxJsonDepth)).is_array());
  EXPECT_THROW(ParseLimitedJSON(Nested(fileio::kMaxJsonDepth + 1)), fileio::JsonTooDeep);
  EXPECT_THROW(ParseLimitedJSON(Nested(300000)), fileio::JsonTooDeep);
  ::testing::internal::CaptureStderr();
  // The same text that makes ParseLimitedJSON throw yields the fallback here. Standard error is
  // captured to keep the report out of the test output.
  EXPECT_EQ(ParseJSON(Nested(300000), {{"fallback", true}}), json({{"fallback", true}}));
  ::testing::internal::GetCapturedStderr();
}

TEST(CheckedNumbers, RefuseWhatCannotBeConvertedExactly) {
  struct Case {
    json value;
    std::int64_t lo, hi;
    std::optional<std::int64_t> expected;
  };
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // 9223372036854775808.0 is 2^63, one past kMax. Converting kMax to double rounds it up to that
  // same number, so a plain comparison as doubles would let it through. The negative counterpart
  // is exactly kMin and is accepted, and 7.0 passes because it has no fractional part.
  const Case cases[] = {
      {7, 0, 10, 7},
      {7.0, 0, 10, 7},
      {-3, -5, 0, -3},
      {11, 0, 10, std::nullopt},
      {-1, 0, 10, std::nullopt},
      {-1.5, kMin, kMax, std::nullopt},
      {1e300, kMin, kMax, std::nullopt},
      {9223372036854775808.0, kMin, kMax, std::nullopt},
      {-9223372036854775808.0, kMin, kMax, kMin},
      {json(std::numeric_limits<std::uint64_t>::max()), kMin, kMax, std::nullopt},
      {"7", kMin, kMax, std::nullopt},
      {nullptr, kMin, kMax, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    if (c.expected) EXPECT_EQ(CheckedInteger(c.value, "n", c.lo, c.hi), *c.expected);
    else EXPECT_THROW(CheckedInteger(c.value, "n", c.lo, c.hi), std::invalid_argument);
  }
  EXPECT_FLOAT_EQ(CheckedFloat(json(0.25), "f"), 0.25f);
  // 1e300 is finite as a double but beyond the range of float; "NaN" is a string here, not a
  // number.
  for (const json& bad : {json(1e300), json(-1e300), json("NaN"), json()}) {
    EXPECT_THROW(CheckedFloat(bad, "f"), std::invalid_argument) << bad.dump();
  }
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitised test build catches out-of-range float-to-integer conversions, the class of fault the
// checked readers above exist for.
TEST(SanitisedBuildDeathTest, FloatToIntegerOverflowIsReported) {
  EXPECT_DEATH(
      {
        volatile double huge = 1e300;
        volatile auto narrowed = static_cast<std::int64_t>(huge);
        (void)narrowed;
      },
      "runtime error");
}
#endif

TEST(DumpJSON, IsCompactSortedAndKeepsNonAscii) {
  EXPECT_EQ(DumpJSON(json::parse(R"({"b":1,"a":"é"})")), "{\"a\":\"é\",\"b\":1}");
  EXPECT_EQ(DumpJSON(json::parse(R"({"z":[1, 2.5, {"y":null,"x":true}]})")), R"({"z":[1,2.5,{"x":true,"y":null}]})");
}

TEST(DumpJSON, ReplacesInvalidUtf8WhileTheStrictFormThrows) {
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  const json value = {{"name", std::string("a\xff" "b")}};
  EXPECT_EQ(DumpJSON(value), "{\"name\":\"a\xEF\xBF\xBD" "b\"}");
  EXPECT_THROW(DumpJSONStrict(value), json::type_error);
  EXPECT_FALSE(IsValidUTF8("a\xff"));
  EXPECT_TRUE(IsValidUTF8("Zürich 北京"));
}

TEST(DumpJSON, NumbersKeepTheirFullValue) {
  // 9007199254740993 is 2^53 + 1, which a double can't hold, and 18446744073709551615 fits only an
  // unsigned 64-bit integer, so integers must not pass through floating point.
  for (const char* text : {"9007199254740993", "18446744073709551615", "-9223372036854775808", "0.1",
                           "1.7976931348623157e+308", "4294967295"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DumpJSON(ParseJSON(text, json())), text);
  }
}

TEST(IsDebugMode, IsOffInThisBuild) { EXPECT_FALSE(IsDebugMode()); }

}  // namespace
}  // namespace gui
