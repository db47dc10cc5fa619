/*
 * Finds character, word and line boundaries in UTF-16 text and changes its case. Offsets count
 * UTF-16 code units, not characters. Character and word queries build a new ICU break iterator on
 * each call and fall back to simpler rules when ICU cannot supply one. Line boundaries are found
 * by a plain scan, and the case functions share one helper that works on UTF-16.
 */
#include "toolkit/services/characters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "toolkit/services/text_editing.h"

namespace ui {

namespace {

// Returns null when ICU fails, and each caller has to handle that. The iterator reads the caller's
// characters in place, so the text must outlive it and stay unchanged. The root locale keeps
// boundaries independent of the user's language.
std::unique_ptr<icu::BreakIterator> iterator(const std::u16string& text, bool words) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                                               : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return nullptr;
  // A UText over the caller's characters: the iterator keeps its own shallow copy of it, whereas
  // setText(UnicodeString) would keep a reference to a string object that dies with this call.
  UText ut = UTEXT_INITIALIZER;
  utext_openUChars(&ut, reinterpret_cast<const UChar*>(text.data()), static_cast<int64_t>(text.size()), &status);
  if (U_SUCCESS(status)) it->setText(&ut, status);
  utext_close(&ut);
  if (U_FAILURE(status)) return nullptr;
  return it;
}

int clampOffset(const std::u16string& text, int offset) { return std::clamp(offset, 0, static_cast<int>(text.size())); }

// True when the offset falls between the two halves of a surrogate pair. For U+1F600, stored as
// D83D DE00, that is offset 1. Both ends of the text give false, which also keeps the indexing in
// range.
bool isSurrogateTail(const std::u16string& text, int offset) {
  return offset > 0 && offset < static_cast<int>(text.size()) && text[offset] >= 0xDC00 && text[offset] <= 0xDFFF &&
         text[offset - 1] >= 0xD800 && text[offset - 1] <= 0xDBFF;
}

struct Segment {
  int start, end;
  bool word;  // letters or digits, not spaces or punctuation
};

// Splits the text into adjoining segments that cover it from start to end, with spaces and
// punctuation as segments of their own. Empty text yields none.
std::vector<Segment> wordSegments(const std::u16string& text) {
  std::vector<Segment> out;
  auto it = iterator(text, true);
  if (!it) {
    // Without an iterator the whole text counts as one word, so word movement goes to its ends.
    out.push_back({0, static_cast<int>(text.size()), true});
    return out;
  }
  int start = it->first();
  for (int end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    // The rule status belongs to the boundary next() just returned, so it describes the segment
    // ending there and must be read before the iterator moves on.
    out.push_back({start, end, it->getRuleStatus() != UBRK_WORD_NONE});
  }
  return out;
}

// An empty or malformed tag falls back to the root locale, so case mapping always has a usable
// one.
icu::Locale localeOf(const std::string& tag) {
  if (tag.empty()) return icu::Locale::getRoot();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  return U_FAILURE(status) || locale.isBogus() ? icu::Locale::getRoot() : locale;
}

// The result can differ in length from the input: upper-casing "ß" gives "SS". Offsets into the
// old text therefore may not fit the new one. The locale matters too, as Turkish maps "i" to a
// dotted capital.
std::u16string mapCase(const std::u16string& text, const std::string& locale, bool upper) {
  icu::UnicodeString s(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  if (upper) {
    s.toUpper(localeOf(locale));
  } else {
    s.toLower(localeOf(locale));
  }
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length()));
}

}  // namespace

int nextCharacterBoundary(const std::u16string& text, int offset) {
  const int len = static_cast<int>(text.size());
  if (offset >= len) return len;
  auto it = iterator(text, false);
  // The fallback keeps surrogate pairs whole but does not join combining marks to their base
  // letter.
  if (!it) return std::min(len, offset + (isSurrogateTail(text, offset + 1) ? 2 : 1));
  // Finds the first boundary strictly after the offset. For "e" followed by a combining acute
  // accent, offset 0 leads to 2.
  const int next = it->following(std::max(offset, 0));
  return next == icu::BreakIterator::DONE ? len : next;
}

int previousCharacterBoundary(const std::u16string& text, int offset) {
  if (offset <= 0) return 0;
  offset = clampOffset(text, offset);
  auto it = iterator(text, false);
  // If the unit just before the offset is the second half of a pair, both halves are stepped over.
  if (!it) return std::max(0, offset - (isSurrogateTail(text, offset - 1) ? 2 : 1));
  const int previous = it->preceding(offset);
  return previous == icu::BreakIterator::DONE ? 0 : previous;
}

bool isCharacterBoundary(const std::u16string& text, int offset) {
  // Both ends of the text are boundaries, and offsets outside it are not. Settling these here
  // means the iterator is asked only about offsets inside the text.
  if (offset <= 0 || offset >= static_cast<int>(text.size())) return offset == 0 || offset == static_cast<int>(text.size());
  auto it = iterator(text, false);
  return it ? it->isBoundary(offset) : !isSurrogateTail(text, offset);
}

int characterCount(const std::u16string& text) {
  auto it = iterator(text, false);
  if (!it) return static_cast<int>(text.size());
  int count = 0;
  // Every boundary after the first closes one character, so counting the steps counts the
  // characters.
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::pair<int, int> wordBoundaryAt(const std::u16string& text, int offset) {
  offset = clampOffset(text, offset);
  const auto segments = wordSegments(text);
  if (segments.empty()) return {offset, offset};
  for (const auto& s : segments) {
    // The end is exclusive, so an offset on a boundary belongs to the segment after it. In "ab cd"
    // offset 2 gives the space, {2, 3}, while offset 5 matches nothing and takes the last segment,
    // {3, 5}.
    if (offset >= s.start && offset < s.end) return {s.start, s.end};
  }
  return {segments.back().start, segments.back().end};  // at the end: the last word
}

int nextWordEnd(const std::u16string& text, int offset) {
  offset = clampOffset(text, offset);
  for (const auto& s : wordSegments(text)) {
    // Strictly greater, so repeated calls move on: in "ab cd" offset 1 gives 2, and 2 gives 5.
    // With no word left the result is the end of the text.
    if (s.word && s.end > offset) return s.end;
  }
  return static_cast<int>(text.size());
}

int previousWordStart(const std::u16string& text, int offset) {
  offset = clampOffset(text, offset);
  const auto segments = wordSegments(text);
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    // Searches backwards for a word starting strictly before the offset. In "ab cd" offset 4 gives
    // 3, and 3 gives 0.
    if (it->word && it->start < offset) return it->start;
  }
  return 0;
}

// The range leaves out the break characters. In "ab\ncd" offset 2, just before the break, gives
// {0, 2}, and offset 3 gives {3, 5}. Each break character counts separately, so the offset between
// \r and \n is an empty line.
std::pair<int, int> lineBoundaryAt(const std::u16string& text, int offset) {
  offset = clampOffset(text, offset);
  auto isBreak = [](char16_t c) { return c == u'\n' || c == u'\r' || c == u'\u2029' || c == u'\u2028'; };
  int start = offset;
  while (start > 0 && !isBreak(text[start - 1])) --start;
  int end = offset;
  while (end < static_cast<int>(text.size()) && !isBreak(text[end])) ++end;
  return {start, end};
}

std::u16string toUpperCase(const std::u16string& text, const std::string& locale) {
  return mapCase(text, locale, true);
}

std::u16string toLowerCase(const std::u16string& text, const std::string& locale) {
  return mapCase(text, locale, false);
}

// Goes through UTF-16 and back, because the shared mapping works on that form.
std::string toUpperCase(const std::string& utf8, const std::string& locale) {
  return toUtf8(mapCase(toUtf16(utf8), locale, true));
}

std::string toLowerCase(const std::string& utf8, const std::string& locale) {
  return toUtf8(mapCase(toUtf16(utf8), locale, false));
}

}  // namespace ui
