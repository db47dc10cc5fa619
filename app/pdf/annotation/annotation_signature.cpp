#include "app/pdf/annotation/annotation_signature.h"

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/signature_samples.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"

namespace vellora {
namespace {

// Made outside the coroutines: braced temporaries inside them trip this compiler.
ui::Json placedSample(const SignatureSample& sample, const Rect& rect) {
  return ui::Json::object({{"rect", JSONRect::toJSON(rect)},
                           {"InkList", sample.pathList.buildInkList(rect)},
                           {"C", static_cast<std::int64_t>(sample.color.value)},
                           {"@thickness", sample.thickness}});
}

}  // namespace

AnnotationSignature::AnnotationSignature(const ElementType& kind, Bucket& bucket, ui::Json props)
    : Annotation(kind, bucket, std::move(props)) {
  // The engine keeps it as an ink annotation marked as a signature.
  properties.set("type", AnnotationTypes::ink().key);
  properties.set("@type", AnnotationType::kSignatureTypeName);
}

ui::Future<ui::Json> AnnotationSignature::signatureProps(Rect rect) {
  auto& mode = static_cast<AnnotationMode&>(page().document.editor().annotationMode());
  const std::shared_ptr<bool> alive = aliveFlag();
  co_await signatureSampleManager().ensureLoaded();
  if (!*alive) co_return nullptr;
  std::shared_ptr<SignatureSample> sample = mode.activeSignature();
  if (!sample) {
    logWarn("[signature] 没有可用的签名样本: " + logText());
    co_return nullptr;
  }
  ui::Json changes = placedSample(*sample, rect);
  co_return changes;
}

ui::Future<void> AnnotationSignature::updateInsertingSignature(Rect rect) {
  ui::Json changes = co_await signatureProps(rect);
  if (changes.isNull()) co_return;
  // The new rect holds at once: a placing drag measures the signature before the engine answers.
  properties.set("rect", changes["rect"]);
  co_await updateAndCommit(std::move(changes));
}

ui::Future<void> AnnotationSignature::onWillInsertByUser(Offset, Offset) {
  // The new annotation goes to the engine already carrying the sample, in the rect it was made with.
  ui::Json changes = co_await signatureProps(rect());
  if (!changes.isObject()) co_return;
  for (const auto& [key, value] : changes.asObject()) properties.set(key, value);
}

ui::Future<void> AnnotationSignature::onDragWhenInserting(Offset start, Offset current) {
  return updateInsertingSignature(Rect::fromPoints(start, current));
}

}  // namespace vellora
