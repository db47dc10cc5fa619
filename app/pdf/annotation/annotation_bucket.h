// A page's annotation bucket: how engine items decode into kinds and element classes, and how a
// new annotation is built from its kind's defaults before its "/Insert".
#pragma once

#include <memory>
#include <string>

#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_prefs.h"

namespace vellora {

class InsertSession;

namespace AnnotationBucket {

// The kind of the item's "type" (an ink marked "@type": "VLSignature" is a signature); throws when
// "type" is not text.
std::shared_ptr<const ElementType> decodeType(const ui::Json& item);
// The bucket's decoder: the element of a supported kind, none for other kinds (popups, widgets).
std::unique_ptr<PDFElement> decode(Bucket& bucket, const ui::Json& item);
// A new element of the kind's class owning `props`.
std::unique_ptr<Annotation> createInternal(const ElementType& kind, Bucket& bucket, ui::Json props);

struct CreateOptions {
  ui::Json initialProps = nullptr;
  // The session drawing it: its points span the rect.
  std::shared_ptr<InsertSession> session;
  AnnotationCreateEmptyRectAction emptyRectAction = AnnotationCreateEmptyRectAction::useDefaultSize;
};
// The props of a new annotation of the kind: its type, rect and defaults, then `initialProps`.
ui::Json buildProps(const PDFPage& page, const ElementType& kind, const CreateOptions& options);
// Builds, creates and inserts; the annotation also when the engine refused it (it is then out of
// the bucket and has no id).
ui::Future<Annotation*> createAndInsert(Bucket& bucket, const ElementType& kind, CreateOptions options = {});
ui::Future<Annotation*> insertImageStamp(Bucket& bucket, const std::string& path, const Rect& rect);
// The session of the editor's active tool, drawing into this bucket.
std::shared_ptr<InsertSession> createInsertSession(Bucket& bucket);

}  // namespace AnnotationBucket

}  // namespace vellora
