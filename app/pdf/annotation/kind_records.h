// Where the kind records of both domains live: one store per module instance, each record made on
// its first use with its label in the window's language then current.
#pragma once

#include <memory>
#include <string>

#include "app/pdf/pdf_element.h"

namespace vellora::kind_records {

struct Spec {
  const char* typeName;
  const char* labelKey;
  const char* icon;
  const char* secondIcon;  // null: none
  const char* intent;
  const char* handler;
};

// The record of `spec`, made once per module instance; `spec` names it (its address is the key).
const ElementType& record(const Spec& spec);
std::shared_ptr<const ElementType> shared(const Spec& spec);
// The label of a text-table key in the window's current language.
std::string label(const char* key);

}  // namespace vellora::kind_records
