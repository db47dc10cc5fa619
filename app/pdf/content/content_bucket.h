// A page's content bucket: how engine items decode into content objects, and the new text blocks
// and images made before their "/Insert".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/pdf/pdf_element.h"

namespace vellora {

class InsertSession;

namespace ContentBucket {

// The bucket's decoder; throws for an item whose "type" names no content kind (the bucket reports
// and skips it).
std::unique_ptr<PDFElement> decode(Bucket& bucket, const ui::Json& item);
// An image for the image kind, else a text block (a redaction is shown as one).
std::unique_ptr<PDFElement> createInternal(const ElementType& kind, Bucket& bucket, ui::Json props);
// New, not yet inserted.
std::unique_ptr<PDFElement> createText(Bucket& bucket, const Rect& rect, const std::string& text = "");
std::unique_ptr<PDFElement> createImage(Bucket& bucket, const std::string& path, std::optional<Rect> rect,
                                        std::optional<Offset> topLeft = std::nullopt);
std::shared_ptr<InsertSession> createInsertSession(Bucket& bucket);

}  // namespace ContentBucket

}  // namespace vellora
