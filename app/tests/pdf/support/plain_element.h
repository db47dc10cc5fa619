// Elements for tests: a few kinds over plain attributes, and a decoder that reads the kind from
// "type" (an item with "broken" cannot be decoded).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "app/base/json_ex.h"
#include "app/pdf/pdf_element.h"
#include "app/tests/pdf/support/plain_attributes.h"

namespace vellora::testing {

inline const ElementType kSquare{"Square", "Rectangle", "square", std::nullopt, "insertSquare", "ANNOTATION"};
inline const ElementType kUnderline{"Underline", "Underline", "underline", std::nullopt, "insertUnderline", "ANNOTATION"};
inline const ElementType kHighlight{"Highlight", "Highlight", "highlight", std::nullopt, "insertHighlight", "ANNOTATION"};
inline const ElementType kLink{"Link", "Link", "link", std::nullopt, "insertLink", "ANNOTATION"};
inline const ElementType kPopup{"Popup", "Popup", "popup", std::nullopt, "insertPopup", "ANNOTATION"};
// The two content kinds: plainKind() returns them for a bucket without annotations and the five
// above for one with them.
inline const ElementType kTextBlock{"Text", "Text", "text", std::nullopt, "insertText", "CONTENT"};
inline const ElementType kImage{"Image", "Image", "image", std::nullopt, "insertImage", "CONTENT"};

// A thickness change also restyles the border.
class PlainElement : public PDFElement {
public:
  // The source points at the base's `properties`, which exists by now because bases are built
  // before members. `this->` is needed: the parameter of the same name has already been moved
  // from.
  PlainElement(const ElementType& kind, Bucket& bucket, ui::Json properties)
      : PDFElement(kind, bucket, std::move(properties)), _attributes(kind, PropSource(&this->properties)) {
    // Waits for the body, since `_attributes` has to be built before it can be connected.
    connectAttributes();
  }
  AttributeSet& attributes() override { return _attributes; }
  void onAttributeChanged(Attribute attribute) override {
    if (attribute == Attribute::thickness) addPendingChanges(ui::Json::object({{"borderStyle", "solid"}}));
  }

private:
  PlainAttributes _attributes;
};

// An unknown type is not an error: among annotations "Square", "" and "Foo" all give kSquare, and
// among content whatever is not "Image" gives kTextBlock.
inline const ElementType& plainKind(const std::string& type, bool annotation) {
  if (!annotation) return type == "Image" ? kImage : kTextBlock;
  for (const ElementType* kind : {&kUnderline, &kHighlight, &kLink, &kPopup}) {
    if (kind->key == type) return *kind;
  }
  return kSquare;
}

// The throw lets a test put an undecodable item among good ones. An item without "broken" or
// "type" still decodes.
inline std::unique_ptr<PDFElement> decodePlain(Bucket& bucket, const ui::Json& item) {
  if (item["broken"].boolOr(false)) throw std::runtime_error("unreadable item");
  return std::make_unique<PlainElement>(plainKind(item["type"].stringOr(""), bucket.annotation), bucket, item);
}

// Has the three fields of a minimal item; set "broken" on the result to make decodePlain() refuse
// it.
inline ui::Json plainItem(std::int64_t id, Rect rect, const char* type = "Square") {
  return ui::Json::object({{"id", id}, {"rect", JSONRect::toJSON(rect)}, {"type", type}});
}

}  // namespace vellora::testing
