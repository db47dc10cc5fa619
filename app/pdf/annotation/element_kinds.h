// The element kinds of the running program: the decoders of both domains, their modes, their
// insert sessions and the making of annotations and content objects that paste and the text
// selection's commands use.
#pragma once

#include <string>

#include "app/pdf/element_registry.h"

namespace vellora {

ElementRegistry elementKinds();

// The annotation kind named as the editor names kinds ("highlight", "text", "note", ...); none
// for another name.
const ElementType* annotationKindNamed(const std::string& name);

}  // namespace vellora
