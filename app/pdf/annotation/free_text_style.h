// The three text forms a free-text annotation keeps its look in ("DA" default appearance, "DS"
// default style, "RC" rich text) and the engine's "@textState": reading a style back from the first
// form that holds one, and writing all three from the box's current look.
#pragma once

#include <optional>
#include <string>

#include "toolkit/base/json.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/text_style.h"

namespace vellora::free_text {

struct Style {
  std::optional<std::string> family;
  std::optional<double> size;  // points
  std::optional<ui::Color> color;
  bool operator==(const Style&) const = default;
};

// Each throws when a value it found cannot be read (a colour that is no hexadecimal number).
Style parseDefaultAppearance(const std::string& da);
Style parseDefaultStyle(const std::string& ds);
Style parseRichText(const std::string& rc);
// None unless the value is an object whose "fontName" is text.
std::optional<Style> parseTextState(const ui::Json& state);

// The first of "DA", "DS", "RC" and "@textState" present in `props` that can be read; a source that
// cannot is reported and the next one tried.
std::optional<Style> loadStyle(const ui::Json& props);

std::string defaultAppearance(const std::string& family, double size, ui::Color color);
std::string defaultStyle(const std::string& family, double size, ui::Color color);
// The contents are escaped for the markup.
std::string richText(const std::string& family, double size, ui::Color color, const std::string& contents);
// 0 start (left, justify), 1 center, 2 right (end).
int alignmentCode(ui::TextAlign align);
ui::TextAlign alignmentOf(const ui::Json& q);

}  // namespace vellora::free_text
