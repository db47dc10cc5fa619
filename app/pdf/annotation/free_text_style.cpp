/*
 * Converts a free-text box's font, size, colour and alignment to and from the strings and codes
 * stored with the annotation. Reading goes through loadStyle, which tries the stored forms in a
 * fixed order, each with its own parser built on regular expression searches. Writing builds each
 * form from the same family, size and colour, and the parsers depend on details of that output,
 * such as the semicolon after the family and the position of the span in the rich text. A change
 * to a writer therefore needs a look at its parser.
 */
#include "app/pdf/annotation/free_text_style.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <stdexcept>

#include "app/base/logger.h"
#include "app/base/string_ex.h"

namespace vellora::free_text {
namespace {

std::optional<std::smatch> firstMatch(const std::string& text, const std::regex& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  return match;
}

std::optional<std::smatch> lastMatch(const std::string& text, const std::regex& pattern) {
  std::optional<std::smatch> last;
  // The iterator walks every match from left to right and each one overwrites the one before, so
  // the result is the match nearest the end. The matches point into `text`, which must outlive
  // them.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) last = *it;
  return last;
}

// The whole group as a number, else none.
std::optional<double> readDouble(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

int channel(const std::string& text) {
  const double value = readDouble(text).value_or(0) * 255;
  // The fraction is cut, not rounded: 0.5 gives 127.5 and so 127, while 1 gives 255.
  return static_cast<int>(static_cast<std::int64_t>(value) & 0xff);
}

// Eight digits are ARGB; six are the opaque RGB other producers write.
ui::Color readHexColor(const std::string& digits) {
  std::uint64_t value = 0;
  auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // The colour pattern lets any letter through, so "#red" gets this far and is refused here. The
  // throw is what makes loadStyle go on to the next source.
  if (error != std::errc() || ptr != digits.data() + digits.size() || value > 0xFFFFFFFFull) {
    throw std::invalid_argument("colour \"#" + digits + "\" is no hexadecimal number");
  }
  // With six digits the alpha byte is still zero, so "ff0000" becomes 0xFFFF0000 instead of a
  // fully transparent red.
  if (digits.size() == 6) value |= 0xFF000000u;
  return ui::Color(static_cast<std::uint32_t>(value));
}

const std::regex& familyPattern() {
  static const std::regex pattern(R"(font-family:\s*([^;]+);)");
  return pattern;
}
const std::regex& sizePattern() {
  static const std::regex pattern(R"(font-size:\s*([\d\.]+))");
  return pattern;
}
const std::regex& colorPattern() {
  static const std::regex pattern(R"(color:\s*#([a-zA-Z\d]+))");
  return pattern;
}

// `last` chooses which declaration wins when a property occurs several times. A missing family
// stays unset for the caller to handle, while a missing size becomes 12 and a missing colour
// becomes 0, whose alpha is zero too.
Style parseCss(const std::string& text, bool last) {
  auto find = [&](const std::regex& pattern) { return last ? lastMatch(text, pattern) : firstMatch(text, pattern); };
  Style style;
  if (auto m = find(familyPattern())) style.family = (*m)[1].str();
  const auto size = find(sizePattern());
  // The pattern also accepts text such as "1.2.3"; readDouble refuses it because it must use up
  // the whole group, and the size falls back to 12. In "14pt" the group ends before the unit.
  style.size = size ? readDouble((*size)[1].str()).value_or(12) : 12;
  const auto color = find(colorPattern());
  style.color = color ? readHexColor((*color)[1].str()) : ui::Color(0);
  return style;
}

// A family as a PDF name: white space, delimiters and "#" as "#" and two hexadecimal digits, so
// that "DejaVu Sans" stays one name.
std::string pdfName(const std::string& family) {
  static const std::string delimiters = "()<>[]{}/%#";
  std::string out;
  for (char c : family) {
    // Where char is signed, a byte above 0x7f would be negative and print as more than two
    // hexadecimal digits, which the four-byte buffer cannot hold.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7e || delimiters.find(c) != std::string::npos) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "#%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string decodePdfName(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned value = 0;
    // An escape counts only if both characters after "#" exist and are hexadecimal digits, so
    // "#20" becomes a space while "#2G" stays as written.
    if (name[i] == '#' && i + 2 < name.size() &&
        std::from_chars(name.data() + i + 1, name.data() + i + 3, value, 16).ptr == name.data() + i + 3) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

}  // namespace

Style parseDefaultAppearance(const std::string& da) {
  // The name runs up to the next space, which works because pdfName has escaped the spaces inside
  // it. "/DejaVu#20Sans 14 Tf 1 0 0 rg" reads as family "DejaVu Sans", size 14 and opaque red.
  static const std::regex font(R"(/([^ ]+)\s+([\d\.]+) Tf)");
  static const std::regex fill(R"(([\d\.]+) ([\d\.]+) ([\d\.]+) rg)");
  Style style;
  style.size = 12;
  if (auto m = firstMatch(da, font)) {
    style.family = decodePdfName((*m)[1].str());
    style.size = readDouble((*m)[2].str()).value_or(12);
  }
  // Without an "rg" operator the text is black. The operator has no alpha, so the colour is made
  // opaque either way.
  int r = 0, g = 0, b = 0;
  if (auto m = firstMatch(da, fill)) {
    r = channel((*m)[1].str());
    g = channel((*m)[2].str());
    b = channel((*m)[3].str());
  }
  style.color = ui::Color::fromARGB(255, r, g, b);
  return style;
}

Style parseDefaultStyle(const std::string& ds) { return parseCss(ds, false); }

Style parseRichText(const std::string& rc) {
  // The last declarations are the ones wanted: richText puts a general Helvetica 16pt style on the
  // body and the box's real look on the span after it. The first match would give the body's
  // values.
  Style style = parseCss(rc, true);
  if (!style.family) style.family = "Helvetica";
  return style;
}

std::optional<Style> parseTextState(const ui::Json& state) {
  if (!state.isObject() || !state["fontName"].isString()) return std::nullopt;
  Style style;
  std::string name = state["fontName"].asString();
  // An embedded subset font carries a tag before its name, so "ABCDEF+Arial" is cut to "Arial".
  if (const auto plus = name.rfind('+'); plus != std::string::npos) name = name.substr(plus + 1);
  style.family = name;
  // Unlike the other parsers, this one leaves a missing size or colour unset, so the caller can
  // tell that it was not given.
  if (state["fontSize"].isNumber()) style.size = state["fontSize"].asDouble();
  if (state["color"].isInt()) style.color = ui::Color(static_cast<std::uint32_t>(state["color"].asInt()));
  return style;
}

std::optional<Style> loadStyle(const ui::Json& props) {
  struct Source {
    const char* key;
    Style (*parse)(const std::string&);
  };
  static const Source sources[] = {{"DA", parseDefaultAppearance}, {"DS", parseDefaultStyle}, {"RC", parseRichText}};
  // The first source that parses without throwing ends the search, even if it holds little: a "DA"
  // with no font operator still answers with size 12 and no family, and "DS" is not looked at.
  for (const Source& source : sources) {
    if (!props.contains(source.key)) continue;
    try {
      const ui::Json& value = props[source.key];
      if (!value.isString()) throw std::invalid_argument(std::string("\"") + source.key + "\" is not text");
      return source.parse(value.asString());
    } catch (const std::exception& error) {
      Logger::captureException(error, StackTrace::current());
    }
  }
  if (props.contains("@textState")) return parseTextState(props["@textState"]);
  return std::nullopt;
}

std::string defaultAppearance(const std::string& family, double size, ui::Color color) {
  // Components are written as fractions of 255, the scale that channel multiplies back. The
  // colour's alpha has no place in this form and is dropped.
  return "/" + pdfName(family) + " " + formatDouble(size) + " Tf " + formatDouble(color.red() / 255.0) + " " +
         formatDouble(color.green() / 255.0) + " " + formatDouble(color.blue() / 255.0) + " rg";
}

std::string defaultStyle(const std::string& family, double size, ui::Color color) {
  // The semicolon after the family is required, as familyPattern matches only up to one.
  return "font-family: " + family + "; font-size: " + formatDouble(size) + "pt; color: #" + hexValue(color.value);
}

std::string richText(const std::string& family, double size, ui::Color color, const std::string& contents) {
  return "<?xml version='1.0'?><body xmlns='http://www.w3.org/1999/xhtml' xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/' "
         "style='font-family:Helvetica;font-size:16pt'><p dir='ltr'><span style='" +
         defaultStyle(family, size, color) + "'>" + escapeHtml(contents) + "</span></p></body>";
}

// The mapping loses detail: `end` is stored as 2 and comes back from alignmentOf as `right`, and
// justified text is stored as 0 and comes back as `start`.
int alignmentCode(ui::TextAlign align) {
  switch (align) {
    case ui::TextAlign::center: return 1;
    case ui::TextAlign::right:
    case ui::TextAlign::end: return 2;
    default: return 0;
  }
}

ui::TextAlign alignmentOf(const ui::Json& q) {
  const std::int64_t code = q.intOr(0);
  if (code == 1) return ui::TextAlign::center;
  if (code == 2) return ui::TextAlign::right;
  return ui::TextAlign::start;
}

}  // namespace vellora::free_text
