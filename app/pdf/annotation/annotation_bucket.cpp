/*
 * Turns engine items into annotation elements and builds the properties of new ones. Both paths
 * meet in createInternal, which picks the C++ class for a kind: decode comes to it with an item
 * from the engine, createAndInsert with the result of buildProps, where rect, stored defaults and
 * the caller's own values are layered in that order. Kinds are compared by address here, so an
 * ElementType has to be the shared instance and not a copy. The defaults must be loaded before
 * buildProps reads them, which createAndInsert sees to.
 */
#include "app/pdf/annotation/annotation_bucket.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_ink.h"
#include "app/pdf/annotation/annotation_insert_session.h"
#include "app/pdf/annotation/annotation_line.h"
#include "app/pdf/annotation/annotation_link.h"
#include "app/pdf/annotation/annotation_note.h"
#include "app/pdf/annotation/annotation_signature.h"
#include "app/pdf/annotation/annotation_stamp.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/annotation/annotation_text_markup.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"

namespace vellora {
namespace {

using Factory = std::function<std::unique_ptr<Annotation>(const ElementType&, Bucket&, ui::Json)>;

template <class T>
Factory make() {
  return [](const ElementType& kind, Bucket& bucket, ui::Json props) {
    return std::make_unique<T>(kind, bucket, std::move(props));
  };
}

// One static factory per element class, so the addresses put in the table below stay valid for the
// whole run.
template <class T>
const Factory& factoryFor() {
  static const Factory factory = make<T>();
  return factory;
}

// The element class of each kind.
const Factory& factoryOf(const ElementType& kind) {
  using namespace AnnotationTypes;
  const std::pair<const ElementType*, const Factory*> table[] = {
      {&highlight(), &factoryFor<AnnotationTextMarkup>()}, {&underline(), &factoryFor<AnnotationTextMarkup>()},
      {&strikeout(), &factoryFor<AnnotationTextMarkup>()}, {&note(), &factoryFor<AnnotationNote>()},
      {&link(), &factoryFor<AnnotationLink>()},            {&line(), &factoryFor<AnnotationLine>()},
      {&ink(), &factoryFor<AnnotationInk>()},              {&stamp(), &factoryFor<AnnotationStamp>()},
      {&signature(), &factoryFor<AnnotationSignature>()},  {&text(), &factoryFor<AnnotationText>()},
  };
  for (const auto& [k, factory] : table) {
    if (k == &kind) return *factory;
  }
  // A kind without a row gets the plain class rather than an error, so a kind with a class of its
  // own has to be added to the table.
  return factoryFor<AnnotationSimple>();
}

bool takesThickness(const ElementType& kind) {
  using namespace AnnotationTypes;
  return &kind == &square() || &kind == &circle() || &kind == &line() || &kind == &ink() || &kind == &signature();
}

}  // namespace

namespace AnnotationBucket {

std::shared_ptr<const ElementType> decodeType(const ui::Json& item) {
  const ui::Json& type = item["type"];
  if (!type.isString()) throw std::invalid_argument("annotation item without a text \"type\"");
  std::shared_ptr<const ElementType> kind = AnnotationType::from(type.asString());
  // A signature also arrives with the ink type and only "@type" tells the two apart; buildProps
  // writes the same pair.
  if (kind.get() == &AnnotationTypes::ink() && item["@type"] == ui::Json(AnnotationType::kSignatureTypeName)) {
    return AnnotationType::from(AnnotationType::kSignatureTypeName);
  }
  return kind;
}

std::unique_ptr<PDFElement> decode(Bucket& bucket, const ui::Json& item) {
  std::shared_ptr<const ElementType> kind = decodeType(item);
  // Null stands for an unsupported kind only: a "type" that is not text has already thrown in
  // decodeType.
  if (!AnnotationType::supported(*kind)) return nullptr;
  return createInternal(*kind, bucket, item);
}

std::unique_ptr<Annotation> createInternal(const ElementType& kind, Bucket& bucket, ui::Json props) {
  return factoryOf(kind)(kind, bucket, std::move(props));
}

ui::Json buildProps(const PDFPage& page, const ElementType& kind, const CreateOptions& options) {
  Rect rect;
  if (options.session) {
    rect = Rect::fromPoints(options.session->startPosition, options.session->currentPosition);
    // A click or a straight horizontal or vertical drag has no area. A drag from (10, 50) to (90,
    // 50) becomes a 1 by 1 rect at (50, 50), its centre; with useDefaultSize and a size of 40 by
    // 20, a click at (100, 200) becomes (80, 190) to (120, 210).
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
      if (options.emptyRectAction == AnnotationCreateEmptyRectAction::useDefaultSize) {
        const Size size = AnnotationPrefs::getInsertDefaultSize(kind, page);
        rect = Rect::fromCenter(rect.topLeft(), size.width, size.height);
      } else {
        rect = Rect::fromLTWH(rect.center().dx, rect.center().dy, 1, 1);
      }
    }
  }
  // Without a session the rect is still the default one here, so such a caller passes its own
  // "rect" in initialProps, as insertImageStamp does.
  ui::Json props = ui::Json::object({{"type", kind.key}, {"rect", JSONRect::toJSON(rect)}});
  AnnotationPrefs& defaults = annotationPrefs();
  const auto copyDefault = [&](const char* key) {
    const ui::Json value = defaults.getValue(kind, key);
    if (!value.isNull()) props.set(key, value);
  };
  if (&kind != &AnnotationTypes::link()) {
    copyDefault("C");
    if (&kind == &AnnotationTypes::text()) {
      copyDefault("@textMetrics");
      // Held in a named value because the loop below walks a reference into it. Its keys go in
      // after the stored defaults and replace them where both have one.
      const ui::Json look = AnnotationText::buildDefaultProps();
      for (const auto& [key, value] : look.asObject()) props.set(key, value);
    }
  }
  if (takesThickness(kind)) copyDefault("@thickness");
  // The engine keeps a signature as an ink marked as one.
  if (&kind == &AnnotationTypes::signature()) {
    // This replaces the type set from kind.key. It comes after the defaults, which are looked up
    // under the signature kind and not under ink.
    props.set("type", AnnotationTypes::ink().key);
    props.set("@type", AnnotationType::kSignatureTypeName);
  }
  // Last, so the caller's values win over everything above, "type" and "rect" included.
  if (options.initialProps.isObject()) {
    for (const auto& [key, value] : options.initialProps.asObject()) props.set(key, value);
  }
  return props;
}

ui::Future<Annotation*> createAndInsert(Bucket& bucket, const ElementType& kind, CreateOptions options) {
  co_await annotationPrefs().ensureLoaded();
  std::unique_ptr<Annotation> annotation = createInternal(kind, bucket, buildProps(bucket.page, kind, options));
  // Has to precede the insertion, whose willInsert step uses the session.
  annotation->setInsertSession(options.session);
  // Ownership moves into the bucket on the next line; this plain pointer is what the caller gets
  // back.
  Annotation* made = annotation.get();
  co_await bucket.insert(std::move(annotation));
  co_return made;
}

ui::Future<Annotation*> insertImageStamp(Bucket& bucket, const std::string& path, const Rect& rect) {
  CreateOptions options;
  options.initialProps = ui::Json::object({{"rect", JSONRect::toJSON(rect)}, {"@image", path}, {"Name", "/VLImageStamp"}});
  return createAndInsert(bucket, AnnotationTypes::stamp(), std::move(options));
}

std::shared_ptr<InsertSession> createInsertSession(Bucket& bucket) {
  const ElementType* tool = bucket.page.document.editor().mode().activeType();
  if (tool == &AnnotationTypes::text()) return std::make_shared<FreeTextInsertSession>(bucket);
  return std::make_shared<AnnotationInsertSession>(bucket);
}

}  // namespace AnnotationBucket

}  // namespace vellora
