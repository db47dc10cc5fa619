// What the element kinds and the document view bring to an editor: the decoding of engine items
// for each domain's buckets, the annotation and content modes, and the making of draggable areas.
// Parts left unset give buckets that decode nothing, plain modes and elements without areas.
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
  DraggableAreaFactory createDraggableArea;
};

}  // namespace vellora
