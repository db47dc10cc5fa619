// The JSON forms both domains' attribute sets share: a rect read leniently as the zero rect, a
// colour as one 0xAARRGGBB integer (0 when absent or not an integer), and each attribute's written
// form; the domains differ only in their keys.
#pragma once

#include <string>

#include "app/pdf/pdf_element.h"

namespace vellora::attribute_json {

ui::Json readRect(const PropSource& source);
ui::Json readColor(const PropSource& source, const std::string& key);
// Writes the attribute's form of `value` under `key` and answers {key: the value written}; throws
// RectHasNaNError for a rect with a NaN coordinate.
ui::Json write(PropSource& source, Attribute attribute, const std::string& key, const ui::Json& value);

}  // namespace vellora::attribute_json
