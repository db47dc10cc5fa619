// The base of a page's editable content objects (text blocks and images): its attribute set over
// the content property keys.
#pragma once

#include <vector>

#include "app/pdf/pdf_element.h"

namespace vellora {

// "rect", "color" and "textMetrics"; a content object has no thickness and no endings.
class ContentAttributeSet : public AttributeSet {
public:
  using AttributeSet::AttributeSet;
  ui::Json getValue(Attribute attribute) const override;
  std::vector<Attribute> inspectable() const override;

protected:
  ui::Json setValueImpl(Attribute attribute, ui::Json value) override;
};

class ContentElement : public PDFElement {
public:
  ContentElement(const ElementType& kind, Bucket& bucket, ui::Json properties);
  AttributeSet& attributes() override { return _attributes; }

private:
  ContentAttributeSet _attributes;
};

}  // namespace vellora
