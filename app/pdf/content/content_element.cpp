/*
 * Maps the general attributes onto the property names of a content item, for reading and writing.
 * Thickness and ending have no counterpart: they read as null, and setting them changes nothing
 * and returns an empty object.
 */
#include "app/pdf/content/content_element.h"

#include "app/base/json_ex.h"
#include "app/pdf/annotation/attribute_json.h"
#include "app/pdf/content/content_types.h"

namespace vellora {

ui::Json ContentAttributeSet::getValue(Attribute attribute) const {
  switch (attribute) {
    case Attribute::rect: return attribute_json::readRect(source);
    case Attribute::color: return attribute_json::readColor(source, "color");
    // Passing through TextAttribute fills in missing fields, so the result has a face, a size and
    // an alignment.
    case Attribute::text: return TextAttribute::fromJson(source.get("textMetrics")).toJson();
    case Attribute::thickness:
    case Attribute::ending: return nullptr;
  }
  return nullptr;
}

ui::Json ContentAttributeSet::setValueImpl(Attribute attribute, ui::Json value) {
  switch (attribute) {
    case Attribute::rect: return attribute_json::write(source, attribute, "rect", value);
    case Attribute::color: return attribute_json::write(source, attribute, "color", value);
    case Attribute::text: return attribute_json::write(source, attribute, "textMetrics", value);
    case Attribute::thickness:
    case Attribute::ending: break;
  }
  return ui::Json::object();
}

std::vector<Attribute> ContentAttributeSet::inspectable() const {
  if (&kind == &ContentTypes::text()) return {Attribute::color, Attribute::text};
  return {};
}

ContentElement::ContentElement(const ElementType& kind, Bucket& bucket, ui::Json properties)
    : PDFElement(kind, bucket, std::move(properties)), _attributes(kind, PropSource(&this->properties)) {
  connectAttributes();
}

}  // namespace vellora
