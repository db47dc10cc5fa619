// Searching the text of pages: a page's characters in reading order with their quads, and the
// matches of a search text in them with the text around each.
#pragma once

#include "mupdf.h"

#include <string>
#include <vector>

namespace orvane {

// Lines are joined by one space, so that a search text may run over a line break.
struct PageCharacters {
  std::u32string text;
  std::vector<fz_quad> quads;  // one per character; the joining spaces have empty ones
};
PageCharacters pageCharacters(const fz_stext_page* page);

std::u32string decodeUtf8(const std::string& text);
char32_t foldCase(char32_t c);
std::string encodeUtf8(const std::u32string& text, size_t from, size_t to);

struct TextMatch {
  size_t start = 0, length = 0;
};
// Non-overlapping matches in order; without `caseSensitive`, letters match in either case.
std::vector<TextMatch> findMatches(const std::u32string& haystack, const std::u32string& needle, bool caseSensitive);

}  // namespace orvane
