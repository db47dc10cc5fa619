// A document's page sequence rebuilt from a list of entries: its own pages in any order and any
// number of times, pages of other PDF files and blank pages, each turned by quarter turns.
#pragma once

#include "mupdf.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace orvane {

struct PageEntry {
  enum class Kind { Own, External, Blank };
  Kind kind = Kind::Own;
  int index = 0;  // in this document or in file `file`
  int file = 0;
  int quarterTurns = 0;  // clockwise
};

// The module's packed entries: bits 0-15 the page index (0xFFFF a blank page), 16-23 the file
// number, 24-25 the quarter turns, 31 set for a page of another file. `fileCounts` are the page
// counts of the other files in order. Throws RequestError for any entry that does not fit.
std::vector<PageEntry> decodePageEntries(const nlohmann::ordered_json& entries, int pageCount,
                                         const std::vector<int>& fileCounts);

// Makes entry k the document's page k; `files` are the other files, open and unlocked. Nothing
// in the page tree changes unless every page was made. A page taken twice is copied (with its
// annotations), so it is a page of its own; a page of another file brings its annotations but
// not its form fields. Answers for each new page the index of the page
// whose object it still is, or -1 for a new one. Links and outline items whose target page went
// away lose their target.
std::vector<int> reorderPages(fz_context* ctx, pdf_document* document, const std::vector<PageEntry>& entries,
                              const std::vector<pdf_document*>& files);

}  // namespace orvane
