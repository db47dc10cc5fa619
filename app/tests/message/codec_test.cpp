/*
 * Checks how byte buffers become JSON messages and back, how secrets are kept out of printed text,
 * and how the JSON text helpers treat bad input. Undecodable input yields an empty object or no
 * value plus a crash report, not an exception, so the tests count reports as well as results.
 * Reports pile up in the fixture over a whole test, so each expected count includes those raised
 * earlier in it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/message/native_message.h"
#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

using CodecTest = testing::AppTest;

// The eight-byte header ends in the payload length, high byte first. The length is passed apart
// from the text so that a case can state a wrong one.
Bytes framed(std::uint32_t length, const std::string& text, const std::string& trailer = "") {
  Bytes b = {0xFA, 0xFB, 0x00, 0x00, static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
             static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

Bytes plain(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(CodecTest, Decoding) {
  struct Case {
    const char* name;
    std::optional<Bytes> bytes;
    ui::Json expected;
    std::size_t reports;
  };
  // Length 8 covers the seven characters of {"a":1} and the space, leaving the two trailer bytes
  // outside the payload. Length 9 with only five bytes after the header runs past the end and is
  // reported.
  const Case cases[] = {
      {"missing", std::nullopt, ui::Json::object(), 0},
      {"plain", plain(R"({"_name":"/X","a":1})"), ui::Json::object({{"_name", "/X"}, {"a", 1}}), 0},
      {"framed with trailer", framed(2, "{}", "abc"), ui::Json::object(), 0},
      {"framed payload", framed(8, R"({"a":1})" " ", "\x01\x02"), ui::Json::object({{"a", 1}}), 0},
      {"framed length past end", framed(9, "{}", "abc"), ui::Json::object(), 1},
      {"framed bad utf-8", framed(4, "\"\xff\"x"), ui::Json::object(), 1},
      {"short buffer is plain", Bytes{0xFA, 0xFB, '{', '}', ' ', ' ', ' ', ' '}, ui::Json::object(), 1},
      {"plain not an object", plain("[1,2]"), ui::Json::object(), 1},
      {"plain bad utf-8", plain("{\"a\":\"\xc3\x28\"}"), ui::Json::object(), 1},
  };
  // A running total, since the report list is not cleared between cases; it ends at 5.
  std::size_t reports = 0;
  for (const auto& c : cases) {
    NativeMessage m = NativeMessageCodec::decodeMessage(c.bytes);
    EXPECT_EQ(m.map(), c.expected) << c.name;
    reports += c.reports;
    EXPECT_EQ(app.crashes().events.size(), reports) << c.name;
  }
}

TEST_F(CodecTest, EncodingIsPlainJson) {
  NativeMessage m(ui::Json::object({{"_name", "/Window.Zoom"}, {"_id", 3}}));
  Bytes b = NativeMessageCodec::encodeMessage(m);
  EXPECT_EQ(std::string(b.begin(), b.end()), R"({"_name":"/Window.Zoom","_id":3})");
}

TEST_F(CodecTest, MessageAccessors) {
  NativeMessage m(ui::Json::parse(R"({"_name":"RE:/X","_success":false,"password":"s3cret","n":1})"));
  EXPECT_EQ(m.name(), "RE:/X");
  EXPECT_FALSE(m.success());
  EXPECT_TRUE(m["missing"].isNull());
  EXPECT_EQ(m.toString().find("s3cret"), std::string::npos);
  EXPECT_TRUE(NativeMessage().success());
  EXPECT_TRUE(NativeMessage::empty().isEmpty());
  EXPECT_THROW(NativeMessage(ui::Json::object({{"_name", 1}})).name(), ui::JsonTypeError);
}

TEST_F(CodecTest, SecretsAreMaskedEverywhere) {
  // The value of params is a string holding JSON of its own, so masking has to reach inside it as
  // well as into nested arrays, while the url there stays readable.
  ui::Json m = ui::Json::parse(
      R"({"_name":"/Connection.Create","connectionType":0,"params":"{\"url\":\"/a.pdf\",\"password\":\"pw1\"}",
          "nested":[{"newPassword":"pw2"}]})");
  const std::string text = maskedText(m);
  EXPECT_EQ(text.find("pw1"), std::string::npos) << text;
  EXPECT_EQ(text.find("pw2"), std::string::npos) << text;
  EXPECT_NE(text.find("/a.pdf"), std::string::npos) << text;
}

TEST_F(CodecTest, JsonTextHelpers) {
  // Blank text counts as absent and is not reported, unlike malformed text.
  EXPECT_FALSE(JSONObject::decode("   "));
  EXPECT_TRUE(app.crashes().events.empty());
  EXPECT_FALSE(JSONObject::decode("{oops"));
  EXPECT_EQ(app.crashes().events.size(), 1u);
  EXPECT_EQ(JSONObject::decode("[1]")->size(), 1u);
  // An array is valid for JSONObject::decode but not here, where it becomes an empty object and a
  // second report.
  EXPECT_EQ(JSONDictionary::decode("[1, 2]"), ui::Json::object());
  EXPECT_EQ(app.crashes().events.size(), 2u);
  // JSON has no form for NaN, so encoding throws; this prints a line but adds no report.
  EXPECT_THROW(JSONObject::encode(ui::Json::object({{"x", NAN}})), ui::JsonTypeError);
  EXPECT_EQ(app.printed.size(), 3u);  // two error banners and the "value: " warning
  EXPECT_NE(app.printed.back().find("value: "), std::string::npos);
}

}  // namespace
}  // namespace vellora
