/*
 * Turns a finished drag or click into a new content object. onEnd() filters out accidental
 * presses, insert() builds the element for the session's kind and hands it to the bucket, and the
 * result is then selected. Images first go through a file panel and a size check. Each wait may
 * outlast the session, hence the repeated detached() tests.
 */
#include "app/pdf/content/content_insert_session.h"

#include <algorithm>

#include "app/base/file_util.h"
#include "app/base/stack_trace.h"
#include "app/pdf/content/content_bucket.h"
#include "app/pdf/content/content_types.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/window/application_window.h"
#include "toolkit/painting/image_size.h"

namespace vellora {
namespace {

OpenPanelOptions imagePanel() { return {.allowedFileTypes = {"jpeg", "jpg", "png", "gif", "jp2", "bmp"}}; }

}  // namespace

// Example: 2000 x 1000 pixels on a 600 x 800 page, centred on (100, 400), gives width 300 and
// height 150; the left edge would be -50 and is moved to 32, the top is 325. Both pixel sides must
// be positive, which chooseImage() checks beforehand.
Rect ContentInsertSession::fitImage(Size pixels, Size page, Offset centre) {
  const double aspect = pixels.width / pixels.height;
  double width, height;
  if (aspect >= 1) {
    width = std::min(page.width / 2, pixels.width);
    height = width / aspect;
  } else {
    height = std::min(page.height / 2, pixels.height);
    width = aspect * height;
  }
  double left = std::max(centre.dx - width / 2, kImageMargin);
  if (left + width > page.width - kImageMargin) left = page.width - kImageMargin - width;
  double top = std::max(centre.dy - height / 2, kImageMargin);
  if (top + height > page.height - kImageMargin) top = page.height - kImageMargin - height;
  return Rect::fromLTWH(left, top, width, height);
}

ui::Future<void> ContentInsertSession::onEnd() {
  const Rect dragged = placeholderRect();
  // A press that only deselected.
  if (!insertOnClick && dragged.width() < kClickSlop && dragged.height() < kClickSlop) co_return;
  PDFElement* element = co_await insert();
  if (!element || detached()) co_return;
  selectOnNextTurn(element, &type == &ContentTypes::text());
}

ui::Future<PDFElement*> ContentInsertSession::insert() {
  std::unique_ptr<PDFElement> element;
  if (&type == &ContentTypes::image()) {
    const std::optional<ChosenImage> image = co_await chooseImage(insertOnClick ? currentPosition : placeholderRect().center());
    if (image) element = ContentBucket::createImage(bucket, image->path, image->rect);
  } else if (&type == &ContentTypes::text()) {
    // A click supplies no size, so the box gets a fixed width and no height, starting 4 units up
    // and left of the pointer.
    const Rect rect = insertOnClick ? Rect::fromLTWH(currentPosition.dx - 4, currentPosition.dy - 4, kClickTextWidth, 0)
                                    : placeholderRect();
    element = ContentBucket::createText(bucket, rect);
  }
  if (!element || detached()) co_return nullptr;
  // Ownership moves into the bucket on the next line; the plain pointer is used further on only
  // when the insertion succeeded.
  PDFElement* made = element.get();
  if (!co_await bucket.insert(std::move(element))) co_return nullptr;
  logDebug("Inserted: " + made->toString());
  co_return made;
}

ui::Future<std::optional<ContentInsertSession::ChosenImage>> ContentInsertSession::chooseImage(Offset centre) {
  const std::vector<std::string> chosen =
      co_await win().showOpenPanel(imagePanel());
  if (chosen.empty() || detached()) co_return std::nullopt;
  const std::optional<ui::ImageSize> pixels = ui::readImageFileSize(chosen.front());
  // The sides become divisors in fitImage(), so zero or negative sizes stop here.
  if (!pixels || pixels->width <= 0 || pixels->height <= 0) {
    Logger::captureException(GenericError("image to insert cannot be read: " + redactPath(chosen.front())),
                             StackTrace::current());
    co_return std::nullopt;
  }
  const Rect rect = fitImage(Size(pixels->width, pixels->height), bucket.page.rect.size(), centre);
  co_return ChosenImage{chosen.front(), rect};
}

}  // namespace vellora
