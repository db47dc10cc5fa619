/*
 * Works out which single edit leads from one editing value to the next. computeTextEditingDelta()
 * starts from a selection-only delta, lets diffText() guess the changed span from the carets, and
 * fills in kind, range and text from that guess. The guess is then applied to the old text as a
 * test; if it does not give the new text, a plain comparison of both texts' common start and end
 * takes over.
 */
#include "app/base/text_diff.h"


#include "app/base/logger.h"

namespace vellora {
namespace {

using ui::toUtf8;

std::string orNull(const std::optional<int>& v) { return v ? std::to_string(*v) : "null"; }

// The starting point for the other kinds as well: the caller overwrites kind, range and text but
// keeps the old text and the new selection.
TextEditingDelta makeDelta(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
  return TextEditingDelta::nonText(oldValue.text, newValue.selection);
}

// The delta from the common start and end of both texts: always consistent, never backwards.
TextEditingDelta middleDelta(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
  TextEditingDelta delta = ui::deltaBetween(oldValue, newValue);
  delta.composing = TextRange{};
  return delta;
}

bool fits(int start, int length, std::size_t size) {
  // The signs are tested first because a negative number cast to size_t would turn into a huge
  // one. Adding as size_t also avoids int overflow.
  return start >= 0 && length >= 0 && static_cast<std::size_t>(start) + static_cast<std::size_t>(length) <= size;
}

}  // namespace

std::string TextDiffResult::toString() const {
  return "delete:  " + orNull(deleteStart) + " (" + orNull(deleteLength) + "), insert: " + orNull(insertStart) +
         " (" + orNull(insertLength) + ")";
}

// Takes the old text and caret as `o` and `p`, the new ones as `nw` and `c`. If the text before
// the new caret is unchanged, the change lies to its right, as after a deletion; otherwise it lies
// before the caret, as after typing. Lengths are set together with their starts, and a result may
// still be wrong when the carets do not frame the change.
TextDiffResult diffText(const std::u16string& o, int p, const std::u16string& nw, int c) {
  const int n = static_cast<int>(o.size());
  const int m = static_cast<int>(nw.size());
  TextDiffResult result;
  if (c < 0) c = 0;
  if (c > m) c = m;
  // Stays empty when the old text is shorter than the new caret, which sends every caret above 0
  // to the upstream branch.
  const std::u16string oldPrefix = (n != 0 && n >= c) ? o.substr(0, c) : std::u16string();
  if (oldPrefix == nw.substr(0, c)) {
    int j = c;
    int i = n - 1;
    if (c != m) {
      j = m - 1;
      if (n == 0) {
        i = 0;
      } else {
        // i stops at -1 when the whole old text matched the new text's end.
        while (c < j && j < m && i >= 0 && i < n) {
          // Walks back over the common end. For "abcd" to "aXYd" with the caret at 1, "d" matches
          // and the scan stops at i = 2, j = 2.
          if (o[i] != nw[j]) break;
          --i;
          --j;
        }
      }
    }
    Logger::debug("diffText caret: " + std::to_string(c) + ", Right-Side changed, new: " + std::to_string(j) +
                  ", old: " + std::to_string(i));
    // Old text remains between the caret and the common end, so it was deleted. In the example
    // above two units go and two come in at 1; for "abcd" to "ad" with the caret at 1, j equals c
    // and just n - m = 2 units are deleted.
    if (m == 0 || (i >= c && i != 0)) {
      result.deleteStart = c;
      if (j == c) {
        result.deleteLength = n - m;
      } else {
        result.deleteLength = i - c + 1;
        result.insertStart = c;
        result.insertLength = j - c + 1;
      }
    } else {
      // Nothing was removed after the new caret, so the added units are placed at the old caret.
      result.insertStart = p;
      result.insertLength = m - n;
    }
  } else {
    int i = 0;
    while (i < c && i < n && o[i] == nw[i]) ++i;
    // What follows the new caret is taken as unchanged. For "ac" to "abc" with the caret at 2, i =
    // 1 and t = 1 add up to the old length 2, so one unit was inserted at 1. For "axc" to "abbc"
    // with the caret at 3 they fall one short of 3, so one unit is replaced by two.
    const int t = m - c;
    Logger::debug("diffText caret: " + std::to_string(c) + ", Upstream changed, i: " + std::to_string(i) +
                  ", downstreamLength: " + std::to_string(t));
    if (t + i == n) {
      result.insertStart = i;
      result.insertLength = m - n;
    } else {
      result.deleteStart = i;
      result.deleteLength = n - t - i;
      result.insertStart = i;
      result.insertLength = c - i;
    }
  }
  // Tested here so that both whole texts are not converted to UTF-8 for a message nobody sees.
  if (Logger::isEnabled(LogLevel::debug)) {
    Logger::debug("[OK] " + result.toString() + ", OLD: \"" + toUtf8(o) + "\", NEW: \"" + toUtf8(nw) +
                  "\", caret: " + std::to_string(c));
  }
  return result;
}

TextEditingDelta computeTextEditingDelta(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
  TextEditingDelta delta = makeDelta(oldValue, newValue);
  if (oldValue.text == newValue.text) return delta;
  const std::u16string& o = oldValue.text;
  const std::u16string& n = newValue.text;
  const TextDiffResult r = diffText(o, oldValue.selection.start(), n, newValue.selection.start());
  bool valid = true;
  if (r.deleteStart && r.insertStart) {
    valid = fits(*r.deleteStart, *r.deleteLength, o.size()) && fits(*r.insertStart, *r.insertLength, n.size());
    if (valid) {
      delta.kind = TextEditingDelta::Kind::replacement;
      delta.range = {*r.deleteStart, *r.deleteStart + *r.deleteLength};
      delta.text = n.substr(*r.insertStart, *r.insertLength);
    }
  } else if (r.deleteStart) {
    valid = fits(*r.deleteStart, *r.deleteLength, o.size());
    if (valid) {
      delta.kind = TextEditingDelta::Kind::deletion;
      delta.range = {*r.deleteStart, *r.deleteStart + *r.deleteLength};
    }
  } else if (r.insertStart) {
    // The start has to be valid in both texts: in the new one to read the inserted units, in the
    // old one as the place to insert them.
    valid = fits(*r.insertStart, *r.insertLength, n.size()) && *r.insertStart <= static_cast<int>(o.size());
    if (valid) {
      delta.kind = TextEditingDelta::Kind::insertion;
      delta.insertionOffset = *r.insertStart;
      delta.text = n.substr(*r.insertStart, *r.insertLength);
    }
  }
  // The caret-guided scan assumes the carets frame the change; when they do not, its result can be
  // backwards or land elsewhere. Only a delta that really yields the new text is used.
  if (!valid || delta.apply() != n) return middleDelta(oldValue, newValue);
  return delta;
}

// For the change from "ac" to "abc" with the caret at 2 this gives "INS 1/b 2-2".
std::string toStringVerbose(const TextEditingDelta& delta) {
  std::string out;
  switch (delta.kind) {
    case TextEditingDelta::Kind::nonText: out = "NON"; break;
    case TextEditingDelta::Kind::replacement: out = "REL " + delta.range.toString() + "/" + toUtf8(delta.text); break;
    case TextEditingDelta::Kind::deletion: out = "DEL " + delta.range.toString(); break;
    case TextEditingDelta::Kind::insertion:
      out = "INS " + std::to_string(delta.insertionOffset) + "/" + toUtf8(delta.text);
      break;
  }
  return out + " " + std::to_string(delta.selection.baseOffset) + "-" + std::to_string(delta.selection.extentOffset);
}

}  // namespace vellora
