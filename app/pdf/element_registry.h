// What the element kinds and the document view bring to an editor: the decoding of engine items
// for each domain's buckets, the annotation and content modes, the making of draggable areas and
// the session that draws a new element of the active tool. Parts left unset give buckets that
// decode nothing, plain modes, elements without areas and tools that draw nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/pdf/pdf_element.h"

namespace vellora {

class Editor;
class InsertSession;
class Mode;

struct ElementRegistry {
  Bucket::Decoder annotationDecoder;
  Bucket::Decoder contentDecoder;
  std::function<std::unique_ptr<Mode>(Editor&)> annotationMode;
  std::function<std::unique_ptr<Mode>(Editor&)> contentMode;
  DraggableAreaFactory createDraggableArea;
  // For the mode's active tool, drawing into `bucket`.
  std::function<std::shared_ptr<InsertSession>(Bucket& bucket)> createInsertSession;
  // The annotation bucket's making and inserting of an annotation of the kind named as the
  // annotation kinds are ("highlight", "underline", "strikeout", "note", "text", ...), with its
  // initial properties; none when it failed.
  std::function<ui::Future<PDFElement*>(Bucket& bucket, const std::string& kind, ui::Json initialProps)>
      createAndInsertAnnotation;
  // The annotation bucket's image stamp of the image file, in `rect` (page coordinates).
  std::function<ui::Future<PDFElement*>(Bucket& bucket, const std::string& path, const Rect& rect)> insertImageStamp;
  // The content bucket's new text object in `rect` and image object at `topLeft`; not inserted.
  std::function<std::unique_ptr<PDFElement>(Bucket& bucket, const Rect& rect, const std::string& text)> createContentText;
  std::function<std::unique_ptr<PDFElement>(Bucket& bucket, const std::string& path, Offset topLeft)> createContentImage;
  // A free-text annotation made from pasted text finishes its inserting; other elements ignore it.
  std::function<void(PDFElement& element)> finishInsertingText;
};

}  // namespace vellora
