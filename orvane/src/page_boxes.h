// The size of every page of a document, read at load without loading each page object: the
// layout needs them all before the first frame, and MuPDF parsing thousands of page dictionaries
// (their resources, annotations and all) costs more than drawing the first page.
#pragma once

#include "mupdf.h"

#include <vector>

namespace orvane {

// Each page's box in tree order, as MuPDF bounds the page (its media box cut by the crop box,
// scaled by its user unit and turned): exactly what `pdf_page_obj_transform` gives for the page
// object, or an empty rect where it fails. Returns false, with `boxes` unspecified, when the walk
// of the tree may not find the pages MuPDF's page look-up finds (counts that disagree, too deep,
// a cycle, a repair of the file on the way) or does not find `count` of them: the caller looks
// the pages up one by one then.
bool readPageBoxes(fz_context* ctx, pdf_document* document, int count, std::vector<fz_rect>& boxes);
// The box of one page object as MuPDF bounds the page; an empty rect where that fails.
fz_rect pageObjectBox(fz_context* ctx, pdf_obj* page);

}  // namespace orvane
