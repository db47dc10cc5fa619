#include "app/pdf/content/content_element.h"

#include "app/base/json_ex.h"
#include "app/pdf/annotation/attribute_json.h"
#include "app/pdf/content/content_types.h"

namespace vellora {

ui::Json ContentAttributeSet::getValue(Attribute attribute) const {
  switch (attribute) {
    case Attribute::rect: return attribute_json::readRect(source);
    case Attribute::color: return attribute_json::readColor(source, "color");
    case Attribute::text: return TextAttribute::fromJson(source.get("textMetrics")).toJson();
    case Attribute::thickness:
    case Attribute::ending: return nullptr;
  }
  return nullptr;
}

ui::Json ContentAttributeSet::setValueImpl(Attribute attribute, ui::Json value) {
  std::string key;
  switch (attribute) {
    case Attribute::rect:
      key = "rect";
      value = attribute_json::rectToWrite(value);
      break;
    case Attribute::color:
      key = "color";
      value = attribute_json::colorToWrite(value);
      break;
    case Attribute::text:
      key = "textMetrics";
      value = TextAttribute::fromJson(value).toJson();
      break;
    case Attribute::thickness:
    case Attribute::ending: return ui::Json::object();
  }
  return ui::Json::object({{key, source.set(key, std::move(value))}});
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
