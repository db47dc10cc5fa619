// The JSON forms of a text's style and a line's endings, read leniently and written in full.
#include "app/pdf/compound_attribute.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

// The last row is not an object at all and still reads as a full default style. A field falls back
// by itself: with only "align" given as "end", the alignment is kept while face and size become ""
// and 12.
TEST(TextAttributeTest, ReadsEachFieldOrItsDefault) {
  struct Case {
    const char* json;
    TextAttribute read;
  } cases[] = {
      {R"({"face": "Times-Roman", "fontSize": 13.5, "align": "center"})", {"Times-Roman", 13.5, ui::TextAlign::center}},
      {R"({"face": "Courier", "fontSize": 9, "align": "justify"})", {"Courier", 9, ui::TextAlign::justify}},
      {R"({"face": 3, "fontSize": "big", "align": "middle"})", {"", 12, ui::TextAlign::left}},
      {R"({})", {"", 12, ui::TextAlign::left}},
      {R"({"align": "end"})", {"", 12, ui::TextAlign::end}},
      {R"("text")", {"", 12, ui::TextAlign::left}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(TextAttribute::fromJson(ui::Json::parse(c.json)), c.read);
  }
  // Where fromJson hides the difference, fromJsonOrNone keeps it: a string or a null is no style,
  // but an empty object is a style made of defaults.
  EXPECT_EQ(TextAttribute::fromJsonOrNone(ui::Json::parse(R"("text")")), std::nullopt);
  EXPECT_EQ(TextAttribute::fromJsonOrNone(ui::Json()), std::nullopt);
  EXPECT_EQ(TextAttribute::fromJsonOrNone(ui::Json::object())->fontSize, 12);
}

TEST(TextAttributeTest, WritesAllThreeKeysAndCopiesWithOneFieldReplaced) {
  const TextAttribute text{"Helvetica", 12, ui::TextAlign::right};
  EXPECT_EQ(text.toJson(), ui::Json::parse(R"({"face": "Helvetica", "fontSize": 12.0, "align": "right"})"));
  // Pins the kind of number as well as its value, so a whole size such as 12 is still written as a
  // double.
  EXPECT_TRUE(text.toJson()["fontSize"].isDouble());
  EXPECT_EQ(TextAttribute::fromJson(text.toJson()), text);
  // The arguments go by position and nullopt keeps the field, so a later field can be replaced
  // alone.
  EXPECT_EQ(text.copyWith("Courier"), (TextAttribute{"Courier", 12, ui::TextAlign::right}));
  EXPECT_EQ(text.copyWith(std::nullopt, 20.0), (TextAttribute{"Helvetica", 20, ui::TextAlign::right}));
  EXPECT_EQ(text.copyWith(std::nullopt, std::nullopt, ui::TextAlign::left), (TextAttribute{"Helvetica", 12, ui::TextAlign::left}));
}

// An array needs two leading strings to be read, and entries after them are ignored. Names that do
// not match exactly, such as "openarrow", give the default value rather than nullopt.
TEST(EndingAttributeTest, ReadsTwoTextsAndWritesTheStyleNames) {
  struct Case {
    const char* json;
    std::optional<EndingAttribute> read;
  } cases[] = {
      {R"(["OpenArrow", "None"])", EndingAttribute{EndingStyle::openArrow, EndingStyle::none}},
      {R"(["None", "OpenArrow", "OpenArrow"])", EndingAttribute{EndingStyle::none, EndingStyle::openArrow}},
      {R"(["openarrow", "Butt"])", EndingAttribute{}},
      {R"(["OpenArrow"])", std::nullopt},
      {R"(["OpenArrow", 1])", std::nullopt},
      {R"({"start": "OpenArrow"})", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(EndingAttribute::fromJson(ui::Json::parse(c.json)), c.read);
  }
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((EndingAttribute{EndingStyle::none, EndingStyle::openArrow}).toJson(), ui::Json::parse(R"(["None", "OpenArrow"])"));
}

}  // namespace
}  // namespace vellora
