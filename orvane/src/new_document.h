// A new document made from inputs instead of a file: the pages of PDF files, one page per image,
// pages of text. An empty input list gives one blank page.
#pragma once

#include "connection.h"
#include "mupdf.h"

namespace orvane {

// Items: {"format": "pdf" | "image/..." | "unknown", "url": path} or {"format": "text", "data"};
// others are ignored. Throws RequestError when inputs were given but none made a page.
Document buildNewDocument(fz_context* ctx, const Json& inputs);

}  // namespace orvane
