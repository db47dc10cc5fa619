/*
 * Builds the elements of a content bucket, from engine items as well as for new text and images.
 * The functions for new elements first put their arguments into a JSON object, then go through
 * createInternal like decoded items, so the class is chosen in one place.
 */
#include "app/pdf/content/content_bucket.h"

#include <stdexcept>

#include "app/base/json_ex.h"
#include "app/pdf/content/content_image.h"
#include "app/pdf/content/content_insert_session.h"
#include "app/pdf/content/content_text.h"
#include "app/pdf/content/content_types.h"
#include "toolkit/services/text_editing.h"

namespace vellora {

namespace ContentBucket {

std::unique_ptr<PDFElement> decode(Bucket& bucket, const ui::Json& item) {
  const ui::Json& type = item["type"];
  // A missing or non-text type ends in the same exception as an unknown name.
  const ElementType* kind = type.isString() ? ContentType::from(type.asString()) : nullptr;
  if (!kind) throw std::invalid_argument("no content kind of type " + type.toDisplayString());
  return createInternal(*kind, bucket, item);
}

std::unique_ptr<PDFElement> createInternal(const ElementType& kind, Bucket& bucket, ui::Json props) {
  // Kinds are compared by address, so `kind` must be the shared ContentTypes object and not a
  // copy.
  if (&kind == &ContentTypes::image()) return std::make_unique<ContentImage>(bucket, std::move(props));
  return std::make_unique<ContentText>(bucket, std::move(props));
}

std::unique_ptr<PDFElement> createText(Bucket& bucket, const Rect& rect, const std::string& text) {
  ui::Json codes = ui::Json::array();
  // One entry per UTF-16 unit: U+1F600 becomes the two codes 55357 and 56832.
  for (char16_t unit : ui::toUtf16(text)) codes.push_back(static_cast<std::int64_t>(unit));
  return createInternal(ContentTypes::text(), bucket,
                        ui::Json::object({{"rect", JSONRect::toJSON(rect)}, {"type", "Text"}, {"codes", codes}}));
}

std::unique_ptr<PDFElement> createImage(Bucket& bucket, const std::string& path, std::optional<Rect> rect,
                                        std::optional<Offset> topLeft) {
  ui::Json props = ui::Json::object({{"type", "Image"}, {"filePath", path}});
  // `topLeft` wins when both are given; with neither, a default Rect is stored.
  if (topLeft) {
    props.set("topLeft", JSONOffset::toJSON(*topLeft));
  } else {
    props.set("rect", JSONRect::toJSON(rect.value_or(Rect{})));
  }
  return createInternal(ContentTypes::image(), bucket, std::move(props));
}

std::shared_ptr<InsertSession> createInsertSession(Bucket& bucket) { return std::make_shared<ContentInsertSession>(bucket); }

}  // namespace ContentBucket

}  // namespace vellora
