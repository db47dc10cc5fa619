/*
 * Tests small value helpers: rectangles and points read from and written to JSON, typed lookups,
 * matrices, string formatting and URI values. Reading is lenient, so malformed input gives a zero
 * value or the caller's default, while the rectangle and point writers throw on NaN. The JSON
 * tests run inside a test app because a NaN found while reading is also reported as a crash event;
 * the other tests need no app.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "app/base/geometry.h"
#include "app/base/json_ex.h"
#include "app/base/string_ex.h"
#include "app/base/uri.h"
#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

using ValueHelpersTest = testing::AppTest;

TEST_F(ValueHelpersTest, RectFromJson) {
  struct Case {
    const char* json;
    Rect expected;
  };
  // The first four entries must all be numbers. A fifth is ignored, and the malformed rows give
  // the zero rectangle without a report.
  const Case cases[] = {
      {"[1, 2, 3, 4, 5]", {1, 2, 3, 4}},
      {"[1.5, 2, 3, 4]", {1.5, 2, 3, 4}},
      {"[1, 2, 3]", {}},
      {"[\"1\", \"2\", \"3\", \"4\"]", {}},
      {"{\"left\": 1}", {}},
      {"null", {}},
      {"[1, 2, null, 4]", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JSONRect::fromJSON(ui::Json::parse(c.json)), c.expected) << c.json;
  }
  EXPECT_TRUE(app.crashes().events.empty());
}

TEST_F(ValueHelpersTest, NaNInReadsIsReportedAndGivesZero) {
  // Built by hand because JSON text has no way to write NaN.
  ui::Json rect = ui::Json::array({1.0, NAN, 3.0, 4.0});
  EXPECT_EQ(JSONRect::fromJSON(rect), Rect{});
  ui::Json point = ui::Json::array({NAN, 2.0});
  EXPECT_EQ(JSONOffset::fromJSON(point), Offset{});
  ASSERT_EQ(app.crashes().events.size(), 2u);
  EXPECT_EQ(app.crashes().events[0].exceptionType, "RectHasNaNError");
  EXPECT_EQ(app.crashes().events[0].message, "rect: Rect.fromLTRB(1.0, NaN, 3.0, 4.0)");
  EXPECT_EQ(app.crashes().events[1].exceptionType, "PointHasNaNError");
  EXPECT_EQ(app.crashes().events[1].message, "x: NaN, y: 2.0");
}

TEST_F(ValueHelpersTest, WritersRefuseNaNAndWriteDoubles) {
  EXPECT_THROW(JSONRect::toJSON({NAN, 0, 0, 0}), RectHasNaNError);
  EXPECT_THROW(JSONOffset::toJSON({0, NAN}), PointHasNaNError);
  ui::Json json = JSONRect::toJSON({1, 2, 3, 4});
  EXPECT_EQ(json.dump(), "[1.0,2.0,3.0,4.0]");
  EXPECT_TRUE(std::as_const(json)[0].isDouble());
  EXPECT_EQ(JSONOffset::toJSON({1, 2}).dump(), "[1.0,2.0]");
  // Infinity passes here; the JSON writer refuses it later.
  EXPECT_NO_THROW(JSONRect::toJSON({INFINITY, 0, 0, 0}));
}

TEST_F(ValueHelpersTest, PointFromJson) {
  EXPECT_EQ(JSONOffset::fromJSON(ui::Json::parse("[1, 2]")), (Offset{1.0, 2.0}));
  EXPECT_EQ(JSONOffset::fromJSON(ui::Json::parse("[1]")), Offset{});
  EXPECT_EQ(JSONOffset::fromJSON(ui::Json::parse("[1, \"2\"]")), Offset{});
}

TEST_F(ValueHelpersTest, InflateV) {
  // Only the vertical sides move: 20 - 5 = 15 and 40 + 5 = 45.
  EXPECT_EQ(JSONRect::inflateV({10, 20, 30, 40}, 5), (Rect{10, 15, 30, 45}));
}

TEST_F(ValueHelpersTest, DictionaryGet) {
  // A whole number can be read as a double, but the other mismatches fall back to the default: 1
  // is not true, 1.5 is not an integer and 220 is not a string.
  const ui::Json map = ui::Json::parse(
      R"({"i": 220, "d": 1.5, "b": 1, "t": true, "s": "x", "p": [1, 2.5], "p3": [1, 2, 3], "ps": ["a", "b"]})");
  EXPECT_EQ(DictionaryEx::get<double>(map, "i", 0.0), 220.0);
  EXPECT_EQ(DictionaryEx::get<double>(map, "missing", 7.0), 7.0);
  EXPECT_EQ(DictionaryEx::get<bool>(map, "b", false), false);
  EXPECT_EQ(DictionaryEx::get<bool>(map, "t", false), true);
  EXPECT_EQ(DictionaryEx::get<std::int64_t>(map, "d", -1), -1);
  EXPECT_EQ(DictionaryEx::get<std::string>(map, "s", ""), "x");
  EXPECT_EQ(DictionaryEx::get<std::string>(map, "i", "def"), "def");
  EXPECT_EQ(DictionaryEx::get<Offset>(map, "p", {}), (Offset{1, 2.5}));
  EXPECT_EQ(DictionaryEx::get<Offset>(map, "p3", {9, 9}), (Offset{9, 9}));
  EXPECT_EQ(DictionaryEx::get<Offset>(map, "ps", {9, 9}), (Offset{9, 9}));
  EXPECT_EQ(DictionaryEx::get<Offset>(map, "s", {9, 9}), (Offset{9, 9}));
}

TEST(GeometryTest, MatchRectsMapsSourceOntoTarget) {
  Matrix m;
  // The scale is target size over source size, here 200 / 10 and 400 / 20, both 20, and the
  // target's corner becomes the translation. The point (5, 10) therefore goes to 5 * 20 + 100 and
  // 10 * 20 + 200.
  m.matchRects({100, 200, 300, 600}, {0, 0, 10, 20});
  EXPECT_EQ(m.toString(), "[20.0,0.0,0.0,20.0,100.0,200.0]");
  EXPECT_EQ(m.transformRect({0, 0, 10, 20}), (Rect{100, 200, 300, 600}));
  EXPECT_EQ(m.transform({5, 10}), (Offset{200, 400}));
}

TEST(GeometryTest, MatchRectsOfADegenerateSourceKeepsScaleOne) {
  Matrix m;
  // A width of 0.0005 counts as none, so the horizontal scale stays 1; the height still gives 40 /
  // 20 = 2.
  m.matchRects({10, 10, 50, 50}, {0, 0, 0.0005, 20});
  EXPECT_EQ(m.a, 1.0);
  EXPECT_EQ(m.d, 2.0);
  Matrix n;
  n.matchRects({0, 0, 1, 1}, {NAN, 0, 1, 1});
  // A NaN width is not taken for a degenerate one and passes through to the scale.
  EXPECT_TRUE(std::isnan(n.a));
}

TEST(GeometryTest, TransformRectOrdersSidesAndKeepsNaN) {
  Matrix flip;
  flip.a = -1;
  // Mirroring sends x 1 and 3 to -1 and -3, so left and right have to change places to stay in
  // order.
  EXPECT_EQ(flip.transformRect({1, 2, 3, 4}), (Rect{-3, 2, -1, 4}));
  Rect r = Matrix().transformRect({NAN, 2, 3, 4});
  EXPECT_TRUE(std::isnan(r.left));
  EXPECT_TRUE(std::isnan(r.right));
  EXPECT_EQ(r.top, 2);
}

TEST(GeometryTest, TransformPointAppliesTranslation) {
  Matrix4 m = Matrix4::affine(2, 0, 0, 1, 10, -5);
  // For the point (3, 4), x is 2 * 3 + 10 and y is 4 - 5.
  EXPECT_EQ(Geometry::transformPoint(m, {3, 4}), (Offset{16, -1}));
  auto points = Geometry::transformPoints(m, {{0, 0}, {1, 1}});
  EXPECT_EQ(points, (std::vector<Offset>{{10, -5}, {12, -4}}));
}

TEST(StringExTest, Underscore) {
  EXPECT_EQ(underscore("DocumentOpenIntent"), "document_open_intent");
  // A capital gets a break only after a lower-case letter, so a run of capitals stays joined to
  // the word after it.
  EXPECT_EQ(underscore("PDFViewport"), "pdfviewport");
  EXPECT_EQ(underscore("openPDFFile"), "open_pdffile");
  EXPECT_EQ(underscore(""), "");
}

TEST(StringExTest, CapitalizeHexTruncate) {
  EXPECT_EQ(capitalize("hELLO"), "Hello");
  // Eight digits is a minimum, not a limit: longer values keep all their digits.
  EXPECT_EQ(toHex(255), "000000ff");
  EXPECT_EQ(toHex(0x1234567890LL), "1234567890");
  EXPECT_EQ(hexValue(0xFF00FF00u), "ff00ff00");
  EXPECT_EQ(truncate(std::string(24, 'a')), std::string(24, 'a'));
  EXPECT_EQ(truncate(std::string(25, 'a')), std::string(24, 'a') + "...");
  // Characters, not bytes.
  std::string wide;
  // Each of these takes three bytes in UTF-8, so 24 characters are 72 bytes and still fit.
  for (int i = 0; i < 24; ++i) wide += "文";
  EXPECT_EQ(truncate(wide), wide);
  EXPECT_EQ(truncate(wide + "字"), wide + "...");
}

TEST(StringExTest, TrimmedDropsOuterBlanks) {
  EXPECT_EQ(trimmed(" \t a b\r\n"), "a b");
  EXPECT_EQ(trimmed(" \n "), "");
  EXPECT_EQ(trimmed(""), "");
}

TEST(StringExTest, ShortcutLabelOrdersModifiers) {
  using K = ShortcutKey::Kind;
  EXPECT_EQ(toMacOSLabel({{K::other, "S"}, {K::meta, ""}, {K::shift, ""}}), "⇧⌘S");
  EXPECT_EQ(toMacOSLabel({{K::shift, ""}, {K::other, "S"}, {K::meta, ""}}), "⇧⌘S");
  EXPECT_EQ(toMacOSLabel({{K::meta, ""}, {K::alt, ""}, {K::control, ""}, {K::other, "Z"}}), "⌃⌥⌘Z");
  // With two ordinary keys the last one wins.
  EXPECT_EQ(toMacOSLabel({{K::other, "A"}, {K::other, "B"}}), "B");
}

TEST(StringExTest, FormatDouble) {
  EXPECT_EQ(formatDouble(1), "1.0");
  EXPECT_EQ(formatDouble(0.1), "0.1");
  EXPECT_EQ(formatDouble(NAN), "NaN");
  EXPECT_EQ(formatDouble(-INFINITY), "-Infinity");
}

TEST(URITest, EqualityHashAndTextForm) {
  URI withPassword("/a.pdf", "secret");
  URI without("/a.pdf");
  EXPECT_NE(withPassword, without);
  EXPECT_EQ(withPassword, URI("/a.pdf", "secret"));
  // The printed form leaves the password out, so two unequal values can print alike.
  EXPECT_EQ(withPassword.toString(), without.toString());
  EXPECT_EQ(withPassword.toString(), "/a.pdf");
  // The first two differ only in the password and both stay; the third equals the second, which
  // leaves 2.
  std::unordered_set<URI> set{withPassword, without, URI("/a.pdf")};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(URI::empty(), URI());
}

}  // namespace
}  // namespace vellora
