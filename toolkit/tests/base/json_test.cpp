/*
 * Pins down the JSON value type: parsing, editing, encoding and comparison. Two rules run through
 * the tests. Objects keep the order of their keys, though equality ignores it, and integers and
 * doubles stay distinct kinds in text, though they compare by numeric value. Parsing is strict and
 * throws FormatException, wrong use of a value throws JsonTypeError, and encoding repairs bad
 * UTF-8 but refuses numbers that JSON cannot express.
 */
#include "toolkit/base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "toolkit/base/errors.h"

namespace ui {
namespace {

TEST(JsonTest, RoundTripKeepsOrderAndNumberKinds) {
  const std::string text = R"({"z":1,"a":1.0,"m":[true,null,"x",-5,2.5e-7],"o":{"b":{},"a":[]}})";
  Json j = Json::parse(text);
  EXPECT_EQ(j.dump(), text);
  EXPECT_TRUE(j["z"].isInt());
  EXPECT_TRUE(j["a"].isDouble());
  EXPECT_EQ(j["m"][3].asInt(), -5);
  EXPECT_EQ(j["o"].asObject().front().first, "b");
}

TEST(JsonTest, BuildingAndEditingObjects) {
  Json j = Json::object({{"name", "/Window.Zoom"}, {"_id", 3}});
  // On a mutable value, indexing creates what is missing: payload becomes an object and width is
  // added to it.
  j["payload"]["width"] = 640.5;
  j.set("_id", 4);  // replaced in place, order kept
  // Pushing onto an object throws and leaves it unchanged, as the dump below confirms.
  EXPECT_THROW(j.push_back(1), JsonTypeError);
  EXPECT_EQ(j.dump(), R"({"name":"/Window.Zoom","_id":4,"payload":{"width":640.5}})");
  EXPECT_TRUE(j.erase("name"));
  EXPECT_FALSE(j.erase("name"));
  EXPECT_EQ(j.size(), 2u);
}

TEST(JsonTest, MissingValuesReadAsNull) {
  // The const matters: reading a missing key here gives null, while the mutable operator would
  // insert it.
  const Json j = Json::parse(R"({"a":[1]})");
  EXPECT_TRUE(j["missing"].isNull());
  EXPECT_TRUE(j["a"][5].isNull());
  // A string key on an array also reads as null, so chained lookups need no check at each step.
  // Typed getters such as asString remain strict.
  EXPECT_TRUE(j["a"]["x"].isNull());
  EXPECT_EQ(j["missing"].intOr(7), 7);
  EXPECT_EQ(j["a"][0].doubleOr(0), 1.0);
  EXPECT_THROW(j["a"].asString(), JsonTypeError);
  EXPECT_THROW(Json(1.5).asInt(), JsonTypeError);
}

TEST(JsonTest, NonFiniteNumbersAreRefusedWhenEncoding) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    Json j = Json::object({{"v", Json::array({bad})}});
    // Such a value can be built and held; the refusal comes when it is encoded.
    EXPECT_THROW(j.dump(), JsonTypeError);
  }
}

TEST(JsonTest, DisplayFormIsReadableAndNeverThrows) {
  Json j = Json::object({{"tag", "doc"}, {"v", Json::array({1, 2.0, std::nan("")})}, {"n", nullptr}});
  EXPECT_EQ(j.toDisplayString(), "{tag: doc, v: [1, 2.0, NaN], n: null}");
}

TEST(JsonTest, MalformedTextIsAFormatException) {
  // The cases include a raw invalid UTF-8 byte, text after the value, single quotes and a leading
  // zero. Invalid bytes are refused here, though dump replaces them in strings built in code.
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "tru", "{\"a\":1} x", "\"\xff\"", "{'a':1}", "01"}) {
    EXPECT_THROW(Json::parse(bad), FormatException) << bad;
  }
}

TEST(JsonTest, NestingBeyondTheLimitIsRefused) {
  const auto nested = [](int depth, const char* open, const char* close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  // Exactly kMaxDepth containers are accepted, and the number inside does not count as a level.
  // Arrays and objects share the limit.
  const Json deepest = Json::parse(nested(Json::kMaxDepth, "[", "]"));
  EXPECT_EQ(deepest.dump(), nested(Json::kMaxDepth, "[", "]"));
  EXPECT_THROW(Json::parse(nested(Json::kMaxDepth + 1, "[", "]")), FormatException);
  EXPECT_THROW(Json::parse(nested(Json::kMaxDepth + 1, "{\"a\":", "}")), FormatException);
  // Deep enough to overflow the stack while encoding or freeing, had it been accepted.
  EXPECT_THROW(Json::parse(nested(300000, "[", "]")), FormatException);
}

TEST(JsonTest, StringsAreEscapedAndInvalidUtf8Replaced) {
  Json j(std::string("a\"\\\n\x01\xff\xe4\xb8\xad"));
  // The stray byte 0xFF becomes U+FFFD (EF BF BD), while the valid three-byte character passes
  // through unescaped. The round trip below therefore returns the repaired text, not the input.
  EXPECT_EQ(j.dump(), "\"a\\\"\\\\\\n\\u0001\xEF\xBF\xBD\xe4\xb8\xad\"");
  EXPECT_EQ(Json::parse(j.dump()).asString(), "a\"\\\n\x01\xEF\xBF\xBD\xe4\xb8\xad");
  // The two escapes form a surrogate pair and must be joined into one code point, U+1F600, not
  // encoded separately.
  EXPECT_EQ(Json::parse(R"("\ud83d\ude00")").asString(), "\xF0\x9F\x98\x80");
}

TEST(JsonTest, DoublesPrintInTheShortestForm) {
  // Plain notation is used at 1e20 and 1e-6, exponents at 1e21 and 2.5e-7. Whole numbers keep ".0"
  // so that they parse back as doubles and not integers.
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},         {-2.5, "-2.5"},       {0.1, "0.1"},    {1e20, "100000000000000000000.0"},
      {1e21, "1e+21"},      {1.5e300, "1.5e+300"}, {1e-6, "0.000001"}, {2.5e-7, "2.5e-7"},
      {123.456, "123.456"}, {-0.0, "-0.0"},       {0.0, "0.0"},    {5e-324, "5e-324"},
  };
  for (auto [value, text] : cases) {
    EXPECT_EQ(Json(value).dump(), text);
    // Negative zero equals zero in this comparison, so its sign is checked only by the text above.
    EXPECT_EQ(Json::parse(text).asDouble(), value) << text;
  }
}

TEST(JsonTest, LargeIntegers) {
  EXPECT_EQ(Json::parse("9223372036854775807").asInt(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Json::parse("-9223372036854775808").asInt(), std::numeric_limits<std::int64_t>::min());
  // One less than 2 to the 64th does not fit a signed 64-bit integer, so it is read as a double
  // instead of wrapping or failing.
  EXPECT_TRUE(Json::parse("18446744073709551615").isDouble());
  EXPECT_EQ(Json(std::int64_t{1} << 53).dump(), "9007199254740992");
}

TEST(JsonTest, EqualityIsDeepAndNumeric) {
  EXPECT_EQ(Json(1), Json(1.0));
  EXPECT_EQ(Json::parse(R"({"a":1,"b":[1,2]})"), Json::parse(R"({"b":[1,2],"a":1.0})"));
  EXPECT_NE(Json::parse(R"({"a":1})"), Json::parse(R"({"a":1,"b":2})"));
  EXPECT_NE(Json("1"), Json(1));
  EXPECT_NE(Json(), Json(false));
}

TEST(JsonTest, RepeatedKeyKeepsTheLastValue) {
  Json j = Json::parse(R"({"a":1,"b":2,"a":3})");
  // The repeated key takes the new value 3 but keeps its first position, ahead of b.
  EXPECT_EQ(j.dump(), R"({"a":3,"b":2})");
}

}  // namespace
}  // namespace ui
