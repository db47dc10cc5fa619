// The document's bookmarks, read and replaced as one tree.
#pragma once

#include "mupdf.h"

#include <string>
#include <vector>

namespace orvane {

struct OutlineEntry {
  std::string title;
  int page = -1;           // none when outside the document
  double x = 0, y = 0;     // the target in the page's displayed space (points, y down)
  std::vector<OutlineEntry> children;
};

// An unreadable outline reads as none; broken entries keep their titles without a target.
std::vector<OutlineEntry> readOutline(fz_context* ctx, pdf_document* document);
// Replaces the whole tree; no entries removes it.
void writeOutline(fz_context* ctx, pdf_document* document, const std::vector<OutlineEntry>& entries);

}  // namespace orvane
