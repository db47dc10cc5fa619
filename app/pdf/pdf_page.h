// One page of an open document: the engine's stable page id and its rectangle in document
// coordinates (shadow margins included), its two element buckets, and what the thumbnails and
// annotation lists track.
#pragma once

#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>

#include "app/base/geometry.h"

namespace vellora {

class Bucket;
class Document;
class ThumbData;

class PDFPage {
public:
  PDFPage(std::int64_t pageId, Document& document, Rect rect);
  ~PDFPage();
  PDFPage(const PDFPage&) = delete;
  PDFPage& operator=(const PDFPage&) = delete;

  const std::int64_t pageId;
  Document& document;
  int thumbnailVersion = 0;
  bool thumbnailInMemory = false;
  Rect rect;
  bool hasAnnotations = false;
  // Made by the editor with the page; gone once the page leaves its document.
  std::unique_ptr<Bucket> annotationBucket;
  std::unique_ptr<Bucket> contentBucket;

  double width() const { return rect.width(); }
  double height() const { return rect.height(); }
  // Its position in the document's page list; -1 once dropped.
  int index() const;
  // The page in viewport coordinates, from the viewport's own zoom and position.
  Rect screenRect() const;
  std::string toString() const;
  // The content bucket while the editor is in the content mode, else the annotation bucket.
  Bucket* activeBucket() const;
  // Its thumbnail in the window's brightness: drawn from memory once the page changed since the
  // document was opened, else from the file; none once dropped.
  std::shared_ptr<ThumbData> thumb();
  // The page leaves its document: its elements go with it.
  void dropBuckets();
};

// The page that holds `point` among the pages next to `candidate` (two either side), else the
// nearest of them on the point's row, else the candidate. `rectOf` gives a page's rectangle.
template <class RectOf>
int pageIndexAtPosition(int count, RectOf rectOf, int candidate, Offset point) {
  const int from = std::max(candidate - 2, 0), to = std::min(count - 1, candidate + 2);
  for (int i = from; i <= to; ++i) {
    if (Rect(rectOf(i)).contains(point)) return i;
  }
  int best = -1;
  double bestDistance = 0;
  for (int i = from; i <= to; ++i) {
    const Rect r = rectOf(i);
    if (point.dy < r.top || point.dy > r.bottom) continue;
    const double distance = point.dx < r.left ? r.left - point.dx : std::max(point.dx - r.right, 0.0);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best >= 0 ? best : candidate;
}

}  // namespace vellora
