/*
 * Formats numbers as text and rewrites short strings; the functions keep no state between calls.
 * Case changes touch ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through
 * them unchanged, whatever the locale.
 */
#include "app/base/string_ex.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vellora {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string formatDouble(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // to_chars writes 3.0 as "3", which gets ".0" here; "2.5" and "1e+20" already show that they are
  // floating point.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string formatFixed(double value, int decimals) {
  if (std::isnan(value) || std::isinf(value)) return formatDouble(value);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string underscore(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a lower-case letter before a capital makes a break: "openURL" gives "open_url", while
    // "Page2View" gives "page2view" because a digit precedes the V.
    if (i > 0 && isUpper(text[i]) && isLower(text[i - 1])) out += '_';
    out += toLower(text[i]);
  }
  return out;
}

std::string capitalize(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) out += i == 0 ? toUpper(text[i]) : toLower(text[i]);
  return out;
}

std::string upperCased(std::string text) {
  for (char& c : text) c = toUpper(c);
  return text;
}

std::string toHex(std::int64_t value) {
  char buffer[32];
  if (value < 0) {
    // Negating the smallest 64-bit value would overflow, so one is added before negating and again
    // afterwards as unsigned. For -1 this gives 0 + 1, printed as "-00000001".
    std::snprintf(buffer, sizeof buffer, "-%08llx", static_cast<unsigned long long>(-(value + 1)) + 1ULL);
  } else {
    std::snprintf(buffer, sizeof buffer, "%08llx", static_cast<unsigned long long>(value));
  }
  return buffer;
}

// Widening from 32 unsigned bits never gives a negative number, so 0xFF000000 becomes "ff000000"
// without a sign.
std::string hexValue(std::uint32_t argb) { return toHex(argb); }

std::string truncate(std::string_view text) {
  constexpr std::size_t kMax = 24;
  // Counted in characters, never splitting a UTF-8 sequence.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Reached only at the first byte of a 25th character, so a text of exactly 24 comes back whole
    // and the cut falls between characters.
    if (characters == kMax) return std::string(text.substr(0, i)) + "...";
    ++characters;
  }
  return std::string(text);
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // A text of blanks only has no first character to keep; substr would throw on npos.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Each input character is replaced once, so the "&" of an entity written here is not escaped
      // again.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string toMacOSLabel(const std::vector<ShortcutKey>& keys) {
  // Fixed slots make the order independent of the input: shift, control, S gives "⌃⇧S". A repeated
  // modifier shows once, and of several other keys the last one wins.
  std::array<std::string, 5> parts;
  for (const auto& key : keys) {
    switch (key.kind) {
      case ShortcutKey::Kind::control: parts[0] = "⌃"; break;
      case ShortcutKey::Kind::alt: parts[1] = "⌥"; break;
      case ShortcutKey::Kind::shift: parts[2] = "⇧"; break;
      case ShortcutKey::Kind::meta: parts[3] = "⌘"; break;
      case ShortcutKey::Kind::other: parts[4] = key.label; break;
    }
  }
  return parts[0] + parts[1] + parts[2] + parts[3] + parts[4];
}

}  // namespace vellora
