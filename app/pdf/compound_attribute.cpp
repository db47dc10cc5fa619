/*
 * Turns text and line-ending attributes into JSON and back. Reading a text attribute replaces each
 * bad field with its default, while endings are read whole or not at all. textAlignName serves
 * both directions, so written and accepted alignment names cannot differ.
 */
#include "app/pdf/compound_attribute.h"

namespace vellora {
namespace {

// Must list each alignment that textAlignName knows: one left out here would still be written, but
// would read back as left.
constexpr ui::TextAlign kAligns[] = {ui::TextAlign::left,    ui::TextAlign::right, ui::TextAlign::center,
                                     ui::TextAlign::justify, ui::TextAlign::start, ui::TextAlign::end};

const char* styleName(EndingStyle style) { return style == EndingStyle::openArrow ? "OpenArrow" : "None"; }

}  // namespace

const char* textAlignName(ui::TextAlign align) {
  switch (align) {
    case ui::TextAlign::left: return "left";
    case ui::TextAlign::right: return "right";
    case ui::TextAlign::center: return "center";
    case ui::TextAlign::justify: return "justify";
    case ui::TextAlign::start: return "start";
    case ui::TextAlign::end: return "end";
  }
  return "left";
}

TextAttribute TextAttribute::copyWith(std::optional<std::string> newFace, std::optional<double> newFontSize,
                                      std::optional<ui::TextAlign> newAlign) const {
  // Only an absent argument keeps the old value; an empty face that is passed in does replace it.
  return {.face = newFace ? std::move(*newFace) : face,
          .fontSize = newFontSize.value_or(fontSize),
          .align = newAlign.value_or(align)};
}

TextAttribute TextAttribute::fromJson(const ui::Json& json) {
  TextAttribute out;
  if (!json.isObject()) return out;
  out.face = json["face"].stringOr("");
  out.fontSize = json["fontSize"].doubleOr(12);
  const ui::Json& align = json["align"];
  // An unknown name leaves the default, so an object with only "align": "middle" gives "", 12 and
  // left.
  if (align.isString()) {
    for (ui::TextAlign a : kAligns) {
      if (align.asString() == textAlignName(a)) {
        out.align = a;
        break;
      }
    }
  }
  return out;
}

std::optional<TextAttribute> TextAttribute::fromJsonOrNone(const ui::Json& json) {
  if (!json.isObject()) return std::nullopt;
  return fromJson(json);
}

ui::Json TextAttribute::toJson() const {
  return ui::Json::object({{"face", face}, {"fontSize", fontSize}, {"align", textAlignName(align)}});
}

std::optional<EndingAttribute> EndingAttribute::fromJson(const ui::Json& json) {
  if (!json.isArray() || json.size() < 2 || !json[0].isString() || !json[1].isString()) return std::nullopt;
  // Texts other than "OpenArrow" read as none, so ["Butt", "OpenArrow"] is written back as
  // ["None", "OpenArrow"].
  auto style = [](const ui::Json& text) { return text.asString() == "OpenArrow" ? EndingStyle::openArrow : EndingStyle::none; };
  return EndingAttribute{.start = style(json[0]), .end = style(json[1])};
}

ui::Json EndingAttribute::toJson() const { return ui::Json::array({styleName(start), styleName(end)}); }

}  // namespace vellora
