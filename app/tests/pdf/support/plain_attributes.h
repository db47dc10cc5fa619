// An attribute set for tests: every attribute lives under its usual key in the property source.
#pragma once

#include <vector>

#include "app/pdf/pdf_element.h"

namespace vellora::testing {

class PlainAttributes : public AttributeSet {
public:
  using AttributeSet::AttributeSet;
  ui::Json getValue(Attribute attribute) const override { return source.get(attributeName(attribute)); }
  std::vector<Attribute> inspectable() const override { return {Attribute::color, Attribute::thickness}; }

protected:
  ui::Json setValueImpl(Attribute attribute, ui::Json value) override {
    const std::string key = attributeName(attribute);
    return ui::Json::object({{key, source.set(key, std::move(value))}});
  }
};

}  // namespace vellora::testing
