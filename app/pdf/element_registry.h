// What the element kinds bring to an editor: the decoding of engine items for each domain's
// buckets, and the annotation and content modes. Parts left unset give buckets that decode
// nothing and plain modes.
#pragma once

#include <functional>
#include <memory>

#include "app/pdf/pdf_element.h"

namespace vellora {

class Editor;
class Mode;

struct ElementRegistry {
  Bucket::Decoder annotationDecoder;
  Bucket::Decoder contentDecoder;
  std::function<std::unique_ptr<Mode>(Editor&)> annotationMode;
  std::function<std::unique_ptr<Mode>(Editor&)> contentMode;
};

}  // namespace vellora
