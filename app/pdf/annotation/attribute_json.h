// The JSON forms both domains' attribute sets share: a rect read leniently as the zero rect, and
// a colour as one 0xAARRGGBB integer (0 when absent or not an integer).
#pragma once

#include <string>

#include "app/pdf/pdf_element.h"

namespace vellora::attribute_json {

ui::Json readRect(const PropSource& source);
ui::Json readColor(const PropSource& source, const std::string& key);
// The form written; throws RectHasNaNError for a NaN coordinate.
ui::Json rectToWrite(const ui::Json& value);
ui::Json colorToWrite(const ui::Json& value);

}  // namespace vellora::attribute_json
