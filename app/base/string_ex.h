// Short text utilities: number formatting for logs, case conversions, hex, truncation, trimming and the
// labels of keyboard shortcuts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

// Shortest text that reads back as the same double; integral values keep ".0"; NaN, Infinity.
std::string formatDouble(double value);
// Fixed number of decimals (NaN and infinities as in formatDouble).
std::string formatFixed(double value, int decimals);

// "DocumentOpenIntent" -> "document_open_intent"; runs of capitals are not split.
std::string underscore(std::string_view text);
// First character upper case, the rest lower case (ASCII).
std::string capitalize(std::string_view text);
// Every ASCII letter upper case; other characters unchanged.
std::string upperCased(std::string text);
// Lower-case base 16, at least eight digits.
std::string toHex(std::int64_t value);
// A colour's 32-bit ARGB value as toHex gives it.
std::string hexValue(std::uint32_t argb);
// Longer than 24 characters: the first 24 and "...".
std::string truncate(std::string_view text);
// Without leading and trailing blanks, tabs and line breaks.
std::string trimmed(std::string_view text);
// Text for HTML or XML content: "&", "<", ">" and '"' as entities.
std::string escapeHtml(std::string_view text);

// One key of a shortcut, as the key set reports it.
struct ShortcutKey {
  enum class Kind { control, alt, shift, meta, other };
  Kind kind = Kind::other;
  std::string label;  // for `other`: the key's label
};
// Modifiers in the order control, option, shift, command, then the key.
std::string toMacOSLabel(const std::vector<ShortcutKey>& keys);

}  // namespace vellora
