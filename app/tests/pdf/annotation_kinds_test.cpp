// The element kinds of both domains against the scripted engine: names to kinds, decoding of a
// page's items (unknown and malformed ones skipped, the others kept), the attribute sets' wire
// keys in malformed forms, the per-kind defaults, the props of a new annotation and the number
// text of PDF strings.
#include <gtest/gtest.h>

#include <cmath>

#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/annotation/pdf_number.h"
#include "app/pdf/content/content_bucket.h"
#include "app/pdf/content/content_element.h"
#include "app/pdf/content/content_types.h"
#include "app/tests/pdf/support/document_view_test.h"

namespace vellora {
namespace {

using testing::plainItem;

// Adds to the document fixture the element registry and two helpers that run the asynchronous
// loads to their end.
class ElementKindsTest : public testing::DocumentViewTest {
protected:
  // Set in the constructor so that the registry is in place before a test calls start().
  ElementKindsTest() : DocumentViewTest("kinds") { registry = elementKinds(); }

  // Starts the bucket's load and pumps the loop until it settles. A gtest ASSERT cannot be used in
  // a function that returns a value, so an unfinished load is recorded as a failure and an empty
  // list is returned instead of calling get() on it.
  std::vector<PDFElement*> loaded(Bucket& bucket) {
    auto elements = bucket.elements();
    pump();
    EXPECT_TRUE(elements.isCompleted());
    return elements.isCompleted() ? elements.get() : std::vector<PDFElement*>{};
  }
  // Both loads are started before the single pump, which completes them together. A failed ASSERT
  // leaves this helper only; the calling test runs on.
  void loadDefaults() {
    auto a = annotationPrefs().ensureLoaded();
    auto c = contentPrefs().ensureLoaded();
    pump();
    // A load needs the window's channel: call it after start().
    ASSERT_TRUE(a.isCompleted() && c.isCompleted());
    ASSERT_FALSE(a.hasError() || c.hasError());
  }
};

// The same name can mean different things in each domain: "Text" is a note among annotations and a
// text block among contents. Lookup is case-sensitive, so "StrikeOut" is a kind and "Strikeout" is
// not. An unknown name gives a placeholder kind for annotations but null for contents.
TEST_F(ElementKindsTest, TypeNamesDecodeToTheKindsOfTheirOwnDomain) {
  using namespace AnnotationTypes;
  struct Case {
    const char* name;
    const ElementType* annotation;  // null: a placeholder
    const ElementType* content;     // null: none
  } cases[] = {
      {"StrikeOut", &strikeout(), nullptr}, {"Strikeout", nullptr, nullptr}, {"Popup", nullptr, nullptr},
      {"Widget", nullptr, nullptr},         {"Text", &note(), &ContentTypes::text()},
      {"Image", nullptr, &ContentTypes::image()}, {"Redact", nullptr, &ContentTypes::redact()},
      {"FreeText", &AnnotationTypes::text(), nullptr}, {"VLSignature", &signature(), nullptr},
      {"Highlight", &highlight(), nullptr}, {"Ink", &ink(), nullptr},
  };
  for (const Case& c : cases) {
    // Held for the whole iteration, because a placeholder is made anew by each call: it must stay
    // alive while its fields are read, and while its address is compared with that of a second
    // placeholder.
    std::shared_ptr<const ElementType> kind = AnnotationType::from(c.name);
    EXPECT_EQ(ContentType::from(c.name), c.content) << c.name;
    if (c.annotation) {
      EXPECT_EQ(kind.get(), c.annotation) << c.name;
      EXPECT_TRUE(AnnotationType::supported(*kind)) << c.name;
      // The checks below apply to placeholders only.
      continue;
    }
    EXPECT_EQ(kind->key, c.name);
    EXPECT_EQ(kind->label, "UN-SUPPORTED");
    EXPECT_EQ(kind->handler, "ANNOTATION");
    EXPECT_FALSE(AnnotationType::supported(*kind)) << c.name;
    EXPECT_FALSE(AnnotationType::isTextMarkup(*kind)) << c.name;
    // A placeholder never equals another kind, not even one of the same name.
    EXPECT_NE(AnnotationType::from(c.name).get(), kind.get());
  }
  // A popup kind is built in, yet its name does not lead to it: decoding gives a placeholder, so
  // popups count as unsupported.
  EXPECT_NE(AnnotationType::from("Popup").get(), &popup());
  // The supported list, its order and its text markup.
  std::vector<std::string> names, markup;
  for (const ElementType* kind : AnnotationTypes::supported()) {
    names.push_back(kind->key);
    if (AnnotationType::isTextMarkup(*kind)) markup.push_back(kind->key);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Highlight", "Underline", "StrikeOut", "Square", "Circle", "Line", "Ink",
                                             "FreeText", "Text", "Link", "VLSignature", "Stamp"}));
  EXPECT_EQ(markup, (std::vector<std::string>{"Highlight", "Underline", "StrikeOut"}));
  // Labels are separate from the names used in the document: the key "StrikeOut" is labelled
  // "Strikeout", which from() does not recognise.
  EXPECT_EQ(square().label, "Rectangle");
  EXPECT_EQ(strikeout().label, "Strikeout");
  EXPECT_EQ(note().secondIcon, std::optional<std::string>("messages-bubble-square-text"));
  EXPECT_EQ(ContentTypes::redact().icon, link().icon);
}

TEST_F(ElementKindsTest, APagesItemsDecodeToTheirKindsAndUnreadableOnesAreSkipped) {
  // Ids 2 and 3 have unsupported types and id 4 has a number as its type, so these three must drop
  // out while their neighbours on both sides are kept. The lists are filled before start(), so the
  // engine has them when the page is loaded.
  annotations = {plainItem(1, Rect::fromLTWH(10, 10, 50, 50), "Square"),
                 plainItem(2, Rect::fromLTWH(10, 10, 50, 50), "Popup"),
                 plainItem(3, Rect::fromLTWH(10, 10, 50, 50), "Widget"),
                 ui::Json::object({{"id", 4}, {"type", 12}}),
                 plainItem(5, Rect::fromLTWH(10, 10, 50, 50), "Ink"),
                 plainItem(6, Rect::fromLTWH(10, 10, 50, 50), "Ink"),
                 plainItem(7, Rect::fromLTWH(10, 10, 50, 50), "Ink"),
                 plainItem(8, Rect::fromLTWH(10, 10, 50, 50), "Circle"),
                 plainItem(9, Rect::fromLTWH(10, 10, 50, 50), "Text")};
  // Index 5 is the item with id 6. Its "@type" refines a plain "Ink" into a signature, whereas the
  // unknown "@type" of id 7, set next, leaves that item an ordinary ink.
  annotations[5].set("@type", "VLSignature");
  annotations[6].set("@type", "Other");
  // Id 21 has a type that contents do not support and id 22 has no type at all; both are left out
  // of the result.
  contents = {plainItem(20, Rect::fromLTWH(0, 0, 9, 9), "Text"), plainItem(21, Rect::fromLTWH(0, 0, 9, 9), "Path"),
              ui::Json::object({{"id", 22}}), plainItem(23, Rect::fromLTWH(0, 0, 9, 9), "Image"),
              plainItem(24, Rect::fromLTWH(0, 0, 9, 9), "Redact")};
  start();
  // Holds the address of each kind, so a match means that the element refers to the built-in kind
  // itself and not to an equal copy.
  std::vector<std::pair<std::int64_t, const ElementType*>> got;
  for (PDFElement* element : loaded(*page().annotationBucket)) {
    got.emplace_back(element->id(), &element->kind);
    EXPECT_NE(dynamic_cast<Annotation*>(element), nullptr);
  }
  using namespace AnnotationTypes;
  EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, const ElementType*>>{
                     {1, &square()}, {5, &ink()}, {6, &signature()}, {7, &ink()}, {8, &circle()}, {9, &note()}}));
  EXPECT_NE(dynamic_cast<AnnotationSimple*>(&annotation(1)), nullptr);
  EXPECT_NE(dynamic_cast<AnnotationSimple*>(&annotation(8)), nullptr);
  // The list is reused for the second domain and must start empty.
  got.clear();
  for (PDFElement* element : loaded(*page().contentBucket)) {
    got.emplace_back(element->id(), &element->kind);
    EXPECT_NE(dynamic_cast<ContentElement*>(element), nullptr);
  }
  // A redaction is shown as a text block.
  EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, const ElementType*>>{
                     {20, &ContentTypes::text()}, {23, &ContentTypes::image()}, {24, &ContentTypes::text()}}));
  // Both unreadable items were reported.
  int reported = 0;
  for (const std::string& line : printed) reported += line.find("解不出这个元素") != std::string::npos;
  EXPECT_EQ(reported, 3);
}

TEST_F(ElementKindsTest, AnnotationKeysReadMalformedFormsAsAbsent) {
  ui::Json props = ui::Json::object();
  // Built once over a pointer to props. Each case below assigns a new object to that same
  // variable, and the set reads it through the pointer, so props must outlive the set.
  AnnotationAttributeSet set(AnnotationTypes::line(), PropSource(&props));
  // Attributes differ in how they fail. An ending needs two strings: with fewer it is absent, a
  // third is ignored, and a style name in the wrong case reads as "None". Text metrics fall back
  // field by field to an empty face, size 12 and left alignment, but are absent if the value is no
  // object. A numeric string is not converted to a thickness. A bad rect reads as four zeros and a
  // null colour as 0, never as null.
  struct Case {
    const char* key;
    const char* json;  // the stored value
    Attribute attribute;
    const char* read;  // the value read, as JSON
  } cases[] = {
      {"@ending", R"(["OpenArrow"])", Attribute::ending, "null"},
      {"@ending", R"(["OpenArrow", 3])", Attribute::ending, "null"},
      {"@ending", R"("OpenArrow")", Attribute::ending, "null"},
      {"@ending", R"(["openarrow", "OpenArrow", "OpenArrow"])", Attribute::ending, R"(["None","OpenArrow"])"},
      {"@textMetrics", R"({"fontSize": 9})", Attribute::text, R"({"face":"","fontSize":9.0,"align":"left"})"},
      {"@textMetrics", R"({"face": 3, "align": "middle"})", Attribute::text, R"({"face":"","fontSize":12.0,"align":"left"})"},
      {"@textMetrics", R"({"face": "Arial", "align": "justify"})", Attribute::text,
       R"({"face":"Arial","fontSize":12.0,"align":"justify"})"},
      {"@textMetrics", R"([1])", Attribute::text, "null"},
      {"C", R"(null)", Attribute::color, "0"},
      {"C", R"(4294901760)", Attribute::color, "4294901760"},
      {"@thickness", R"(2)", Attribute::thickness, "2.0"},
      {"@thickness", R"("2")", Attribute::thickness, "null"},
      {"rect", R"([1, 2, 3])", Attribute::rect, "[0.0,0.0,0.0,0.0]"},
      {"rect", R"([1, 2, "x", 4])", Attribute::rect, "[0.0,0.0,0.0,0.0]"},
      {"rect", R"([1, 2, 3, 4])", Attribute::rect, "[1.0,2.0,3.0,4.0]"},
  };
  for (const Case& c : cases) {
    props = ui::Json::object({{c.key, ui::Json::parse(c.json)}});
    EXPECT_EQ(set.getValue(c.attribute), ui::Json::parse(c.read)) << c.key << " " << c.json;
  }
  props = ui::Json::object();
  EXPECT_EQ(set.text(), std::nullopt);
  EXPECT_EQ(set.ending(), std::nullopt);
  // Colour has no absent state here: a missing key reads as 0, unlike text and ending above.
  EXPECT_EQ(set.color(), ui::Color(0));
  set.setColor(ui::Color(0xFFFF0000));
  // 0xFFFF0000 is 4294901760, beyond the range of a signed 32-bit integer, so the colour is stored
  // as a positive 64-bit one.
  EXPECT_EQ(props["C"], ui::Json(std::int64_t{4294901760}));
  set.setThickness(2);
  // The whole number 2 has to be stored as a double, not as an integer.
  EXPECT_TRUE(props["@thickness"].isDouble());
  set.setEnding({.start = EndingStyle::openArrow, .end = EndingStyle::none});
  EXPECT_EQ(props["@ending"], ui::Json::parse(R"(["OpenArrow","None"])"));
  set.setText(TextAttribute{.face = "Helvetica", .fontSize = 14, .align = ui::TextAlign::center});
  EXPECT_EQ(props["@textMetrics"], ui::Json::parse(R"({"face":"Helvetica","fontSize":14.0,"align":"center"})"));
  // The list follows the kind and not the stored keys: props holds "@textMetrics" by now, yet a
  // line does not offer the text attribute.
  EXPECT_EQ(set.inspectable(), (std::vector<Attribute>{Attribute::color, Attribute::thickness, Attribute::ending}));

  // Content objects: their own keys, and a text style that is never absent.
  ui::Json content = ui::Json::object({{"color", "red"}});
  // Contents keep their colour under "color" where annotations use "C". The stored "red" is not a
  // number and so reads as 0.
  ContentAttributeSet text(ContentTypes::text(), PropSource(&content));
  EXPECT_EQ(text.color(), ui::Color(0));
  EXPECT_EQ(text.text(), (TextAttribute{.face = "", .fontSize = 12, .align = ui::TextAlign::left}));
  EXPECT_EQ(text.thickness(), std::nullopt);
  text.setColor(ui::Color(0xFF000000));
  EXPECT_EQ(content["color"], ui::Json(std::int64_t{4278190080}));
  EXPECT_FALSE(content.contains("C"));
  EXPECT_EQ(text.inspectable(), (std::vector<Attribute>{Attribute::color, Attribute::text}));
  EXPECT_TRUE(ContentAttributeSet(ContentTypes::image(), PropSource(&content)).inspectable().empty());
}

TEST_F(ElementKindsTest, InspectableAttributesFollowTheKind) {
  using namespace AnnotationTypes;
  ui::Json props = ui::Json::object();
  // Each set is built over the same empty object, so the kind alone decides the result.
  const auto of = [&](const ElementType& kind) { return AnnotationAttributeSet(kind, PropSource(&props)).inspectable(); };
  const std::vector<Attribute> color{Attribute::color}, stroke{Attribute::color, Attribute::thickness};
  for (const ElementType* kind : {&highlight(), &underline(), &strikeout(), &note(), &stamp()}) EXPECT_EQ(of(*kind), color);
  for (const ElementType* kind : {&ink(), &square(), &circle(), &signature()}) EXPECT_EQ(of(*kind), stroke);
  EXPECT_EQ(of(text()), (std::vector<Attribute>{Attribute::color, Attribute::text}));
  EXPECT_TRUE(of(link()).empty());
  // The placeholder lives only until the end of this statement, which is enough because the list
  // is returned by value.
  EXPECT_TRUE(of(*AnnotationType::from("Widget")).empty());
}

// Values are looked up in layers: the kind's own object first, then the common values. An object
// stored in the configuration takes the place of the built-in object for that kind.
TEST_F(ElementKindsTest, DefaultsMergeTheCommonValuesUnderEachKind) {
  using namespace AnnotationTypes;
  start();
  // Nothing is read before the load.
  EXPECT_EQ(annotationPrefs().getValue(square(), "C"), ui::Json());
  // Must be set before loadDefaults(), which reads it. The cast is needed because the literal is
  // an unsigned int in C++, while the JSON value is to hold a signed 64-bit integer.
  host->config["annotationPrefs"] = ui::Json::object({{"Square", ui::Json::object({{"C", std::int64_t{0xFF2196F3}}})},
                                                      {"Stamp", ui::Json::object({{"Other", 1}})}});
  loadDefaults();
  AnnotationPrefs& prefs = annotationPrefs();
  EXPECT_EQ(prefs.getValue(square(), "C"), ui::Json(std::int64_t{0xFF2196F3}));
  // The stored Square object has only "C", so the thickness of 3.0 comes from the common values.
  EXPECT_EQ(prefs.getValue(square(), "@thickness"), ui::Json(3.0));
  EXPECT_EQ(prefs.getValue(circle(), "C"), ui::Json(std::int64_t{0xFFF44336}));
  EXPECT_EQ(prefs.getValue(highlight(), "C"), ui::Json(std::int64_t{0xFFFDD835}));
  // Common values reach a highlight too, although thickness is not among its inspectable
  // attributes.
  EXPECT_EQ(prefs.getValue(highlight(), "@thickness"), ui::Json(3.0));
  EXPECT_EQ(prefs.getValue(line(), "@ending"), ui::Json::parse(R"(["None","OpenArrow"])"));
  EXPECT_EQ(prefs.getValue(text(), "@textMetrics")["face"], ui::Json("Helvetica"));
  // A stored kind object replaces the built-in one whole.
  EXPECT_EQ(prefs.getValue(stamp(), "Name"), ui::Json());
  AnnotationMode mode(*editor);
  mode.setActiveStampIconName("SBApproved");
  // Choosing an icon changes one entry of the stored Stamp object and must leave its other entries
  // in place.
  EXPECT_EQ(prefs.getValue(stamp(), "Other"), ui::Json(1));
  EXPECT_EQ(mode.activeStampIconName(), "SBApproved");
  // A kind without defaults gives an empty object, not null.
  EXPECT_EQ(contentPrefs().getValuesForType(ContentTypes::image()), ui::Json::object());
  EXPECT_EQ(contentPrefs().getValue(ContentTypes::text(), "color"), ui::Json(std::int64_t{0xFF000000}));
  // The inspector over the defaults writes the store.
  prefs.getAttributes(circle())->setColor(ui::Color(0xFF00FF00));
  // The circle's earlier red came from the common values; after the write it reads green, while
  // the square keeps the blue stored for it.
  EXPECT_EQ(prefs.getValue(circle(), "C"), ui::Json(std::int64_t{0xFF00FF00}));
  EXPECT_EQ(prefs.getValue(square(), "C"), ui::Json(std::int64_t{0xFF2196F3}));
}

// Only defaults for attributes that the kind offers are copied into the new props. A highlight has
// a default thickness of 3.0 but gets no "@thickness", and a link gets neither colour nor
// thickness.
TEST_F(ElementKindsTest, ANewAnnotationTakesItsKindsDefaults) {
  using namespace AnnotationTypes;
  // A signature is written as an "Ink" with an "@type", the same form from which it is decoded.
  // Free text carries its style twice: as "@textMetrics", and as "DS" and "Q" derived from it and
  // the colour. Thus 4294198070, which is 0xFFF44336, appears in "DS" as #fff44336 with the alpha
  // first, and left alignment gives a "Q" of 0.
  struct Case {
    const ElementType* kind;
    const char* props;
  } cases[] = {
      {&square(), R"({"type":"Square","rect":[0.0,0.0,0.0,0.0],"C":4294198070,"@thickness":3.0})"},
      {&highlight(), R"({"type":"Highlight","rect":[0.0,0.0,0.0,0.0],"C":4294826037})"},
      {&link(), R"({"type":"Link","rect":[0.0,0.0,0.0,0.0]})"},
      {&note(), R"({"type":"Text","rect":[0.0,0.0,0.0,0.0],"C":4294826037})"},
      {&ink(), R"({"type":"Ink","rect":[0.0,0.0,0.0,0.0],"C":4294198070,"@thickness":3.0})"},
      {&signature(), R"({"type":"Ink","@type":"VLSignature","rect":[0.0,0.0,0.0,0.0],"C":4294198070,"@thickness":3.0})"},
      {&text(), R"({"type":"FreeText","rect":[0.0,0.0,0.0,0.0],"C":4294198070,
                    "@textMetrics":{"face":"Helvetica","fontSize":14.0,"align":"left"},
                    "DS":"font-family: Helvetica; font-size: 14.0pt; color: #fff44336","Q":0})"},
      {&stamp(), R"({"type":"Stamp","rect":[0.0,0.0,0.0,0.0],"C":4294198070})"},
  };
  start();
  // The configuration is left alone here, so the expected values are the built-in defaults.
  loadDefaults();
  for (const Case& c : cases) {
    EXPECT_EQ(AnnotationBucket::buildProps(page(), *c.kind, {}), ui::Json::parse(c.props)) << c.kind->key;
  }
  // Initial props win over the defaults.
  const ui::Json built = AnnotationBucket::buildProps(page(), square(), {.initialProps = ui::Json::object({{"C", 1}, {"x", 2}})});
  EXPECT_EQ(built["C"], ui::Json(1));
  // Initial props are not limited to known attributes: a key without a default is carried over as
  // well.
  EXPECT_EQ(built["x"], ui::Json(2));
}

TEST(PDFNumberTextTest, ShortestRoundTripWithAFractionalPartAndNoExponent) {
  // Very small and very large values are written out in full, as 1e-7 and 1e21 show. The sum 0.1 +
  // 0.2 needs all 17 digits, because the shorter "0.3" would read back as a different double.
  // Negative zero loses its sign, and NaN and infinity become "0.0".
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {14, "14.0"},     {0, "0.0"},         {-0.0, "0.0"},       {1, "1.0"},
      {0.5, "0.5"},     {1e-7, "0.0000001"}, {102.0, "102.0"},   {109.2, "109.2"},
      {-3.25, "-3.25"}, {128.0 / 255, "0.5019607843137255"},   {1e21, "1000000000000000000000.0"},
      {0.1 + 0.2, "0.30000000000000004"}, {NAN, "0.0"}, {INFINITY, "0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdfNumberText(c.value), c.text) << c.text;
    // The text of NaN and infinity cannot be read back to the same value, so they are left out of
    // the round trip. Negative zero passes, since it compares equal to 0.0.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::stod(pdfNumberText(c.value)), c.value);
    }
  }
}

}  // namespace
}  // namespace vellora
