// Unicode text segmentation and case mapping with ICU, on UTF-16 text: user-perceived characters
// (grapheme clusters) for caret movement and deletion, words for word-wise editing, and locale-aware
// upper and lower case.
#pragma once

#include <string>
#include <utility>

namespace ui {

// The grapheme cluster boundary after `offset` (the text's length at the end).
int nextCharacterBoundary(const std::u16string& text, int offset);
// The grapheme cluster boundary before `offset` (0 at the start).
int previousCharacterBoundary(const std::u16string& text, int offset);
// Whether `offset` falls between two grapheme clusters (the ends count).
bool isCharacterBoundary(const std::u16string& text, int offset);
// Number of grapheme clusters.
int characterCount(const std::u16string& text);

// The word (or run of spaces or punctuation) around `offset` as [first, second).
std::pair<int, int> wordBoundaryAt(const std::u16string& text, int offset);
// The end of the next word after `offset`, skipping spaces and punctuation (Ctrl+Right, Ctrl+Delete).
int nextWordEnd(const std::u16string& text, int offset);
// The start of the word before `offset` (Ctrl+Left, Ctrl+Backspace).
int previousWordStart(const std::u16string& text, int offset);

// The line of text (between hard line breaks) around `offset`, without the break.
std::pair<int, int> lineBoundaryAt(const std::u16string& text, int offset);

// Case mapping for `locale` (a BCP 47 tag such as "tr" or "de-DE"; empty or unknown: the root locale); lengths may change.
std::u16string toUpperCase(const std::u16string& text, const std::string& locale = {});
std::u16string toLowerCase(const std::u16string& text, const std::string& locale = {});
std::string toUpperCase(const std::string& utf8, const std::string& locale = {});
std::string toLowerCase(const std::string& utf8, const std::string& locale = {});

}  // namespace ui
