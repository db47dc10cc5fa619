/*
 * Flattens a MuPDF text page into code points with a quad for each, converts between UTF-8 and
 * code points, and finds literal matches. Text and quads grow in step, so a match's start and
 * length also index its quads. Both texts must be decoded before findMatches, which compares code
 * point by code point.
 */
#include "text_search.h"

#include <cwctype>

namespace orvane {

char32_t foldCase(char32_t c) {
  // ASCII is folded by hand, so its result does not hang on the C locale that towlower consults.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

PageCharacters pageCharacters(const fz_stext_page* page) {
  PageCharacters out;
  if (page == nullptr) return out;
  const fz_quad none{};
  for (const fz_stext_block* block = page->first_block; block != nullptr; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (const fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      for (const fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        out.text.push_back(static_cast<char32_t>(ch->c));
        out.quads.push_back(ch->quad);
      }
      // An empty line adds no second space after the one before it.
      if (!out.text.empty() && out.text.back() != U' ') {
        out.text.push_back(U' ');
        out.quads.push_back(none);
      }
    }
  }
  return out;
}

std::u32string decodeUtf8(const std::string& text) {
  std::u32string out;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    int rune = 0;
    const int length = fz_chartorune(&rune, p);
    out.push_back(static_cast<char32_t>(rune));
    // Moving on at least one byte keeps the loop from standing still.
    p += length > 0 ? length : 1;
  }
  return out;
}

std::string encodeUtf8(const std::u32string& text, size_t from, size_t to) {
  std::string out;
  char buffer[8];
  for (size_t i = from; i < to && i < text.size(); ++i) {
    const int length = fz_runetochar(buffer, static_cast<int>(text[i]));
    out.append(buffer, static_cast<size_t>(length));
  }
  return out;
}

std::vector<TextMatch> findMatches(const std::u32string& haystack, const std::u32string& needle, bool caseSensitive) {
  std::vector<TextMatch> out;
  if (needle.empty() || needle.size() > haystack.size()) return out;
  auto same = [&](char32_t a, char32_t b) { return caseSensitive ? a == b : foldCase(a) == foldCase(b); };
  for (size_t i = 0; i + needle.size() <= haystack.size();) {
    size_t k = 0;
    while (k < needle.size() && same(haystack[i + k], needle[k])) ++k;
    if (k == needle.size()) {
      out.push_back({i, needle.size()});
      // Going on behind the match keeps matches apart: "aa" in "aaaa" gives starts 0 and 2, not 1.
      i += needle.size();
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace orvane
