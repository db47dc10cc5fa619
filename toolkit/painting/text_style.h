// How text looks (font, size, weight, colour, line height) and styled runs of text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/painting/text_direction.h"

namespace ui {

enum class FontWeight { w100 = 100, w200 = 200, w300 = 300, w400 = 400, w500 = 500, w600 = 600, w700 = 700, w800 = 800, w900 = 900 };
namespace FontWeights {
constexpr FontWeight normal = FontWeight::w400;
constexpr FontWeight bold = FontWeight::w700;
}  // namespace FontWeights

enum class TextAlign { left, right, center, justify, start, end };
enum class TextOverflow { clip, ellipsis };
enum class TextDecoration { none, underline, lineThrough };
enum class TextDecorationStyle { solid, doubleLine, dotted, dashed, wavy };

// Unset fields inherit from the enclosing style (see merge).
struct TextStyle {
  std::optional<std::string> fontFamily;
  std::optional<double> fontSize;
  std::optional<FontWeight> fontWeight;
  std::optional<bool> italic;
  std::optional<Color> color;
  std::optional<double> height;  // line height as a multiple of the font size
  std::optional<double> letterSpacing;
  std::optional<TextDecoration> decoration;
  std::optional<Color> decorationColor;  // the text's colour when unset
  std::optional<TextDecorationStyle> decorationStyle;
  std::optional<Color> backgroundColor;  // behind the glyphs of the run

  // `other`'s set fields over this style's.
  TextStyle merge(const TextStyle& other) const {
    TextStyle r = *this;
    if (other.fontFamily) r.fontFamily = other.fontFamily;
    if (other.fontSize) r.fontSize = other.fontSize;
    if (other.fontWeight) r.fontWeight = other.fontWeight;
    if (other.italic) r.italic = other.italic;
    if (other.color) r.color = other.color;
    if (other.height) r.height = other.height;
    if (other.letterSpacing) r.letterSpacing = other.letterSpacing;
    if (other.decoration) r.decoration = other.decoration;
    if (other.decorationColor) r.decorationColor = other.decorationColor;
    if (other.decorationStyle) r.decorationStyle = other.decorationStyle;
    if (other.backgroundColor) r.backgroundColor = other.backgroundColor;
    return r;
  }
  bool operator==(const TextStyle&) const = default;
};

// The style used where nothing says otherwise.
inline TextStyle defaultTextStyle() {
  return {.fontFamily = "sans-serif", .fontSize = 14.0, .fontWeight = FontWeights::normal, .italic = false,
          .color = Colors::black, .height = std::nullopt, .letterSpacing = 0.0, .decoration = TextDecoration::none};
}

// A run of text with a style, and nested runs that inherit it.
struct TextSpan {
  std::string text;  // UTF-8
  TextStyle style;
  std::vector<TextSpan> children;

  // All the text, depth first.
  std::string toPlainText() const {
    std::string s = text;
    for (const auto& c : children) s += c.toPlainText();
    return s;
  }
  bool operator==(const TextSpan&) const = default;
};

}  // namespace ui
