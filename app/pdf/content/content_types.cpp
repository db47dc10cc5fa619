/*
 * Defines the three content kinds as constant specs and turns them into shared element types
 * through kind_records. Callers such as the insert session compare kinds by address, so each
 * accessor must keep returning the same record.
 */
#include "app/pdf/content/content_types.h"

#include "app/pdf/annotation/kind_records.h"

namespace vellora {
namespace {

using kind_records::Spec;

constexpr const char* kHandler = "CONTENT";

const Spec kText{"Text", "editPara", "text-1", nullptr, "EditContentTextIntent", kHandler};
const Spec kImage{"Image", "editImage", "image", nullptr, "EditContentImageIntent", kHandler};
const Spec kRedact{"Redact", "editRedact", "hyperlink-3", nullptr, "EditContentRedactIntent", kHandler};

}  // namespace

namespace ContentTypes {
const ElementType& text() { return kind_records::record(kText); }
const ElementType& image() { return kind_records::record(kImage); }
const ElementType& redact() { return kind_records::record(kRedact); }
std::vector<const ElementType*> all() { return {&text(), &image(), &redact()}; }
}  // namespace ContentTypes

// The key must match exactly, including case; an unknown name gives a null pointer that the caller
// has to check.
const ElementType* ContentType::from(const std::string& typeName) {
  for (const ElementType* kind : ContentTypes::all()) {
    if (kind->key == typeName) return kind;
  }
  return nullptr;
}

}  // namespace vellora
