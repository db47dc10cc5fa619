/*
 * Fills a table of callbacks through which the rest of the editor decodes, creates and edits
 * elements without naming the concrete classes. Most entries just forward to the annotation or the
 * content bucket; the insert session also looks at the bucket and the editor's active tool to
 * choose between the two. The two entries that make annotations are coroutines and answer null
 * unless the new element really got inserted.
 */
#include "app/pdf/annotation/element_kinds.h"

#include <utility>

#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/content/content_bucket.h"
#include "app/pdf/draggable_area.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"

namespace vellora {

const ElementType* annotationKindNamed(const std::string& name) {
  using namespace AnnotationTypes;
  // The table is built on each call instead of being static, because the kind records belong to
  // the module instance and a static table would keep the pointers of the first one. There is no
  // popup entry, so that name gives null.
  const std::pair<const char*, const ElementType*> names[] = {
      {"highlight", &highlight()}, {"underline", &underline()}, {"strikeout", &strikeout()}, {"square", &square()},
      {"circle", &circle()},       {"line", &line()},           {"ink", &ink()},             {"text", &text()},
      {"note", &note()},           {"link", &link()},           {"signature", &signature()}, {"stamp", &stamp()}};
  for (const auto& [n, kind] : names) {
    if (name == n) return kind;
  }
  return nullptr;
}

ElementRegistry elementKinds() {
  ElementRegistry registry;
  registry.annotationDecoder = AnnotationBucket::decode;
  registry.contentDecoder = ContentBucket::decode;
  registry.annotationMode = [](Editor& editor) -> std::unique_ptr<Mode> { return std::make_unique<AnnotationMode>(editor); };
  registry.contentMode = [](Editor& editor) -> std::unique_ptr<Mode> { return std::make_unique<ContentMode>(editor); };
  registry.createDraggableArea = [](const std::string& name, const Rect& rect, PDFPage& page, double padding) {
    return DraggableArea::create(name, rect, page, padding);
  };
  registry.createInsertSession = [](Bucket& bucket) -> std::shared_ptr<InsertSession> {
    if (bucket.annotation) return AnnotationBucket::createInsertSession(bucket);
    // The link tool belongs to the content mode but draws annotations.
    if (bucket.page.document.editor().mode().activeType() == &AnnotationTypes::link()) {
      // The session has to run on the page's annotation bucket, not on the content bucket passed
      // in; a page without one gets no session.
      if (Bucket* annotations = bucket.page.annotationBucket.get()) return AnnotationBucket::createInsertSession(*annotations);
      return nullptr;
    }
    return ContentBucket::createInsertSession(bucket);
  };
  registry.createAndInsertAnnotation = [](Bucket& bucket, const std::string& name, ui::Json initialProps) -> ui::Future<PDFElement*> {
    const ElementType* kind = annotationKindNamed(name);
    if (!kind) return ui::Future<PDFElement*>::value(nullptr);
    // The inner lambda is the coroutine, so an unknown name is answered above without starting
    // one. It captures nothing and takes the properties by value, which keeps them in its own
    // frame across the wait; the bucket is held by reference and must outlive the future.
    return [](Bucket& bucket, const ElementType& kind, ui::Json props) -> ui::Future<PDFElement*> {
      AnnotationBucket::CreateOptions options;
      options.initialProps = std::move(props);
      Annotation* made = co_await AnnotationBucket::createAndInsert(bucket, kind, std::move(options));
      co_return made && made->inserted ? made : nullptr;
    }(bucket, *kind, std::move(initialProps));
  };
  // The path and rect are taken by value because this lambda is itself a coroutine and still needs
  // them after the caller has returned.
  registry.insertImageStamp = [](Bucket& bucket, std::string path, Rect rect) -> ui::Future<PDFElement*> {
    Annotation* made = co_await AnnotationBucket::insertImageStamp(bucket, path, rect);
    co_return made && made->inserted ? made : nullptr;
  };
  registry.createContentText = [](Bucket& bucket, const Rect& rect, const std::string& text) {
    return ContentBucket::createText(bucket, rect, text);
  };
  registry.createContentImage = [](Bucket& bucket, const std::string& path, Offset topLeft) {
    return ContentBucket::createImage(bucket, path, std::nullopt, topLeft);
  };
  registry.finishInsertingText = [](PDFElement& element) {
    // Elements of other classes are left alone, so callers need not check the kind first.
    if (auto* box = dynamic_cast<AnnotationText*>(&element)) box->finishInsertingText();
  };
  return registry;
}

}  // namespace vellora
