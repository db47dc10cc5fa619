// The kinds of the content domain: text blocks, images and redactions.
#pragma once

#include <string>
#include <vector>

#include "app/pdf/pdf_element.h"

namespace vellora {

namespace ContentTypes {
const ElementType& text();
const ElementType& image();
const ElementType& redact();
std::vector<const ElementType*> all();
}  // namespace ContentTypes

namespace ContentType {
// The content kind of that engine type name; none for any other name.
const ElementType* from(const std::string& typeName);
}  // namespace ContentType

}  // namespace vellora
