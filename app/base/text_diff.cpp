#include "app/base/text_diff.h"


#include "app/base/logger.h"

namespace vellora {
namespace {

std::string utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string orNull(const std::optional<int>& v) { return v ? std::to_string(*v) : "null"; }

TextEditingDelta makeDelta(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
  TextEditingDelta delta;
  delta.oldText = oldValue.text;
  delta.selection = newValue.selection;
  delta.composing = TextRange{-1, -1};
  return delta;
}

// The delta from the common start and end of both texts: always consistent, never backwards.
TextEditingDelta middleDelta(const TextEditingValue& oldValue, const TextEditingValue& newValue) {
  const std::u16string& o = oldValue.text;
  const std::u16string& n = newValue.text;
  std::size_t prefix = 0;
  while (prefix < o.size() && prefix < n.size() && o[prefix] == n[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < o.size() - prefix && suffix < n.size() - prefix &&
         o[o.size() - 1 - suffix] == n[n.size() - 1 - suffix]) {
    ++suffix;
  }
  const int start = static_cast<int>(prefix);
  const int oldEnd = static_cast<int>(o.size() - suffix);
  const int newEnd = static_cast<int>(n.size() - suffix);
  TextEditingDelta delta = makeDelta(oldValue, newValue);
  if (oldEnd > start && newEnd > start) {
    delta.kind = TextEditingDelta::Kind::replacement;
    delta.range = {start, oldEnd};
    delta.text = n.substr(prefix, newEnd - start);
  } else if (oldEnd > start) {
    delta.kind = TextEditingDelta::Kind::deletion;
    delta.range = {start, oldEnd};
  } else if (newEnd > start) {
    delta.kind = TextEditingDelta::Kind::insertion;
    delta.insertionOffset = start;
    delta.text = n.substr(prefix, newEnd - start);
  }
  return delta;
}

bool fits(int start, int length, std::size_t size) {
  return start >= 0 && length >= 0 && static_cast<std::size_t>(start) + static_cast<std::size_t>(length) <= size;
}

}  // namespace

std::string TextRange::toString() const {
  return "TextRange(start: " + std::to_string(start) + ", end: " + std::to_string(end) + ")";
}

std::u16string TextEditingDelta::apply() const {
  switch (kind) {
    case Kind::nonText: return oldText;
    case Kind::insertion: return oldText.substr(0, insertionOffset) + text + oldText.substr(insertionOffset);
    case Kind::deletion: return oldText.substr(0, range.start) + oldText.substr(range.end);
    case Kind::replacement: return oldText.substr(0, range.start) + text + oldText.substr(range.end);
  }
  return oldText;
}

std::string TextDiffResult::toString() const {
  return "delete:  " + orNull(deleteStart) + " (" + orNull(deleteLength) + "), insert: " + orNull(insertStart) +
         " (" + orNull(insertLength) + ")";
}

TextDiffResult diffText(const std::u16string& o, int p, const std::u16string& nw, int c) {
  const int n = static_cast<int>(o.size());
  const int m = static_cast<int>(nw.size());
  TextDiffResult result;
  if (c < 0) c = 0;
  if (c > m) c = m;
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
          if (o[i] != nw[j]) break;
          --i;
          --j;
        }
      }
    }
    Logger::debug("diffText caret: " + std::to_string(c) + ", Right-Side changed, new: " + std::to_string(j) +
                  ", old: " + std::to_string(i));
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
      result.insertStart = p;
      result.insertLength = m - n;
    }
  } else {
    int i = 0;
    while (i < c && i < n && o[i] == nw[i]) ++i;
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
  if (Logger::isEnabled(LogLevel::debug)) {
    Logger::debug("[OK] " + result.toString() + ", OLD: \"" + utf8(o) + "\", NEW: \"" + utf8(nw) +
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

std::string toStringVerbose(const TextEditingDelta& delta) {
  std::string out;
  switch (delta.kind) {
    case TextEditingDelta::Kind::nonText: out = "NON"; break;
    case TextEditingDelta::Kind::replacement: out = "REL " + delta.range.toString() + "/" + utf8(delta.text); break;
    case TextEditingDelta::Kind::deletion: out = "DEL " + delta.range.toString(); break;
    case TextEditingDelta::Kind::insertion:
      out = "INS " + std::to_string(delta.insertionOffset) + "/" + utf8(delta.text);
      break;
  }
  return out + " " + std::to_string(delta.selection.baseOffset) + "-" + std::to_string(delta.selection.extentOffset);
}

}  // namespace vellora
