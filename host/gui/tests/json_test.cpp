#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/gui/json.h"

namespace gui {
namespace {

TEST(ParseJSON, NullGivesTheFallbackAndOtherValuesStay) {
  EXPECT_EQ(ParseJSON("null", {{"a", 1}}), json({{"a", 1}}));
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

TEST(DumpJSON, IsCompactSortedAndKeepsNonAscii) {
  EXPECT_EQ(DumpJSON(json::parse(R"({"b":1,"a":"é"})")), "{\"a\":\"é\",\"b\":1}");
  EXPECT_EQ(DumpJSON(json::parse(R"({"z":[1, 2.5, {"y":null,"x":true}]})")), R"({"z":[1,2.5,{"x":true,"y":null}]})");
}

TEST(DumpJSON, ReplacesInvalidUtf8WhileTheStrictFormThrows) {
  const json value = {{"name", std::string("a\xff" "b")}};
  EXPECT_EQ(DumpJSON(value), "{\"name\":\"a\xEF\xBF\xBD" "b\"}");
  EXPECT_THROW(DumpJSONStrict(value), json::type_error);
  EXPECT_FALSE(IsValidUTF8("a\xff"));
  EXPECT_TRUE(IsValidUTF8("Zürich 北京"));
}

TEST(DumpJSON, NumbersKeepTheirFullValue) {
  for (const char* text : {"9007199254740993", "18446744073709551615", "-9223372036854775808", "0.1",
                           "1.7976931348623157e+308", "4294967295"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DumpJSON(ParseJSON(text, json())), text);
  }
}

TEST(IsDebugMode, IsOffInThisBuild) { EXPECT_FALSE(IsDebugMode()); }

}  // namespace
}  // namespace gui
