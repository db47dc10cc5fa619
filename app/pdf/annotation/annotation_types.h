// The kinds of the annotation domain: one shared record per kind, made on first use in the
// window's language and kept for the module instance, so kinds compare by identity.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/pdf/pdf_element.h"

namespace vellora {

namespace AnnotationTypes {
const ElementType& highlight();
const ElementType& underline();
const ElementType& strikeout();
const ElementType& square();
const ElementType& circle();
const ElementType& line();
const ElementType& ink();
const ElementType& text();  // free text
const ElementType& note();
const ElementType& link();
const ElementType& signature();
const ElementType& stamp();
const ElementType& popup();
// The kinds the application offers, in the order of its tool lists; a new list on every call.
std::vector<const ElementType*> supported();
}  // namespace AnnotationTypes

namespace AnnotationType {
// The engine stores a signature as an ink annotation marked with this "@type".
inline constexpr const char* kSignatureTypeName = "VLSignature";
inline constexpr const char* kUnsupportedLabel = "UN-SUPPORTED";

bool isTextMarkup(const ElementType& kind);
bool supported(const ElementType& kind);
// The supported kind of that engine type name, else a new placeholder kind of that name (never
// equal to any other kind, and not supported).
std::shared_ptr<const ElementType> from(const std::string& typeName);
}  // namespace AnnotationType

}  // namespace vellora
