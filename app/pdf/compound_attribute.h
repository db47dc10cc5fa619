// The attribute values made of several parts: a text's face, size and alignment, and a line's two
// endings, each with the JSON form that the engine and the stored defaults hold.
#pragma once

#include <optional>
#include <string>

#include "toolkit/base/json.h"
#include "toolkit/painting/text_style.h"

namespace vellora {

struct TextAttribute {
  std::string face;
  double fontSize = 12;
  ui::TextAlign align = ui::TextAlign::left;

  TextAttribute copyWith(std::optional<std::string> newFace = std::nullopt, std::optional<double> newFontSize = std::nullopt,
                         std::optional<ui::TextAlign> newAlign = std::nullopt) const;
  // Lenient: a field that is missing or of the wrong type reads as "", 12 or left.
  static TextAttribute fromJson(const ui::Json& json);
  // None unless `json` is an object.
  static std::optional<TextAttribute> fromJsonOrNone(const ui::Json& json);
  ui::Json toJson() const;
  bool operator==(const TextAttribute&) const = default;
};

// "left", "right", "center", "justify", "start" or "end".
const char* textAlignName(ui::TextAlign align);

enum class EndingStyle { none, openArrow };

struct EndingAttribute {
  EndingStyle start = EndingStyle::none;
  EndingStyle end = EndingStyle::none;

  // None unless a list whose first two entries are texts; later entries are ignored.
  static std::optional<EndingAttribute> fromJson(const ui::Json& json);
  ui::Json toJson() const;
  bool operator==(const EndingAttribute&) const = default;
};

}  // namespace vellora
