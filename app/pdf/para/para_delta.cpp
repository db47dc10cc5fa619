/*
 * Turns local edits into the JSON commands sent to the engine and into text for the log. A
 * platform text change enters through fromPlatform, which sorts it into selection, deletion,
 * insertion or replacement. When the backend takes an edit off its queue, paraEditCommand chooses
 * the command by the kind of edit. The functions keep no state, so an edit gives the same command
 * whenever it is sent.
 */
#include "app/pdf/para/para_delta.h"

#include <cstdio>

#include "app/base/string_ex.h"

namespace vellora {
namespace {

// One number per UTF-16 unit, so a character outside the basic plane sends two, in step with the
// mirror's one glyph per unit.
ui::Json codesOf(const std::u16string& text) {
  ui::Json codes = ui::Json::array();
  for (char16_t unit : text) codes.push_back(static_cast<int>(unit));
  return codes;
}

std::string colorText(const std::optional<ui::Color>& color) {
  if (!color) return "null";
  // "0x", eight digits and the terminator take 11 of the 16 bytes.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(color->value));
  return buffer;
}

// Must not be given a select edit, which would fall through to REPLACE; paraEditCommand filters
// those out first.
ui::Json textCommand(const ParaLocalDeltaText& delta) {
  using Type = ParaLocalDeltaTextType;
  // Replacing an empty range, such as 4..4, removes nothing, so it goes out as INSERT and can
  // carry the caret's style, which REPLACE does not.
  const bool insertion = delta.type == Type::insert || (delta.type == Type::replace && delta.start == delta.end);
  if (delta.type == Type::deletion) {
    return ui::Json::object({{"name", "DELETE"}, {"start", delta.start}, {"end", delta.end}});
  }
  if (insertion) {
    ui::Json command = ui::Json::object({{"name", "INSERT"}, {"start", delta.start}, {"codes", codesOf(delta.text)}});
    if (const auto& style = delta.caretStyle) {
      command.set("fontName", style->face ? style->face->name : std::string());
      command.set("fontSize", style->fontSize);
      // Widened because a value such as 0xFF000000 is 4278190080, beyond a 32-bit int.
      command.set("fillColor", static_cast<std::int64_t>(style->color.value));
    }
    return command;
  }
  ui::Json command = ui::Json::object({{"name", "REPLACE"}, {"start", delta.start}, {"codes", codesOf(delta.text)}});
  // Empty ranges have already left as INSERT, so a range with 0 <= start < end has an end above 0
  // and sends it.
  if (delta.end > 0) command.set("end", delta.end);
  return command;
}

// Only attributes the edit holds get a key: a colour change over 0..5 sends name, start, end and
// fillColor, and nothing about the font.
ui::Json styleCommand(const ParaLocalDeltaStyle& delta) {
  ui::Json command = ui::Json::object({{"name", "UPDATE"}, {"start", delta.start}, {"end", delta.end}});
  if (delta.face) command.set("fontName", delta.face->name);
  if (delta.fontSize) command.set("fontSize", *delta.fontSize);
  if (delta.color) command.set("fillColor", static_cast<std::int64_t>(delta.color->value));
  if (delta.fontMap) {
    ui::Json map = ui::Json::object();
    for (const auto& [from, to] : *delta.fontMap) map.set(from, to);
    command.set("fontMap", std::move(map));
  }
  return command;
}

}  // namespace

const char* paraDeltaTextTypeName(ParaLocalDeltaTextType type) {
  // Without a default, a compiler that checks enum switches can point out a type added later.
  switch (type) {
    case ParaLocalDeltaTextType::select: return "select";
    case ParaLocalDeltaTextType::deletion: return "delete";
    case ParaLocalDeltaTextType::insert: return "insert";
    case ParaLocalDeltaTextType::replace: return "replace";
  }
  return "";
}

const char* sourceName(TextEditingDeltaSource source) { return source == TextEditingDeltaSource::ime ? "ime" : "action"; }

ParaLocalDeltaText ParaLocalDeltaText::fromPlatform(const ui::TextEditingDelta& delta, TextEditingDeltaSource source,
                                                   std::optional<PDFTextStyle> caretStyle) {
  using Kind = ui::TextEditingDelta::Kind;
  // Selection, composing range and caret style are filled in for each kind; range and text only
  // where the kind has them.
  ParaLocalDeltaText out;
  out.selection = delta.selection;
  out.composing = delta.composing;
  out.source = source;
  out.caretStyle = std::move(caretStyle);
  switch (delta.kind) {
    case Kind::nonText: out.type = ParaLocalDeltaTextType::select; break;
    case Kind::deletion:
      out.type = ParaLocalDeltaTextType::deletion;
      out.start = delta.range.start;
      out.end = delta.range.end;
      break;
    case Kind::insertion:
      out.type = ParaLocalDeltaTextType::insert;
      // Start and end coincide, as 4..4 for text typed at 4, since nothing is removed.
      out.start = out.end = delta.insertionOffset;
      out.text = delta.text;
      break;
    case Kind::replacement:
      out.type = ParaLocalDeltaTextType::replace;
      out.start = delta.range.start;
      out.end = delta.range.end;
      out.text = delta.text;
      break;
  }
  return out;
}

const char* paraDeltaKindName(const ParaLocalDelta& delta) {
  // Follows the order of the variant's alternatives; reordering them would change these names
  // without an error here.
  switch (delta.index()) {
    case 0: return "ParaLocalDeltaText";
    case 1: return "ParaLocalDeltaStyle";
    default: return "ParaLocalDeltaAlignment";
  }
}

// An "a" typed at 4 reads "TEXT: insert/ime/4-4/a SEL:5-5"; attributes that a style edit lacks
// read "null".
std::string paraDeltaToString(const ParaLocalDelta& delta) {
  if (const auto* text = std::get_if<ParaLocalDeltaText>(&delta)) {
    return "TEXT: " + std::string(paraDeltaTextTypeName(text->type)) + "/" + sourceName(text->source) + "/" +
           std::to_string(text->start) + "-" + std::to_string(text->end) + "/" + ui::toUtf8(text->text) +
           " SEL:" + std::to_string(text->selection.baseOffset) + "-" + std::to_string(text->selection.extentOffset);
  }
  if (const auto* style = std::get_if<ParaLocalDeltaStyle>(&delta)) {
    std::string map = "null";
    if (style->fontMap) {
      map = "{";
      // The text starts as "{", so a length above 1 means an entry is already there and a comma is
      // due.
      for (const auto& [from, to] : *style->fontMap) map += (map.size() > 1 ? ", " : "") + from + ": " + to;
      map += "}";
    }
    return "STYLE: " + std::to_string(style->start) + "-" + std::to_string(style->end) + "/" +
           (style->face ? style->face->name : "null") + "/" + (style->fontSize ? formatDouble(*style->fontSize) : "null") +
           "/" + colorText(style->color) + "/" + map;
  }
  return "ALIGN: " + std::get<ParaLocalDeltaAlignment>(delta).alignment;
}

std::optional<ui::Json> paraEditCommand(const ParaLocalDelta& delta) {
  if (const auto* text = std::get_if<ParaLocalDeltaText>(&delta)) {
    // The drain takes nullopt to mean that there is nothing to send.
    if (text->type == ParaLocalDeltaTextType::select) return std::nullopt;
    return textCommand(*text);
  }
  if (const auto* style = std::get_if<ParaLocalDeltaStyle>(&delta)) return styleCommand(*style);
  // Carries no range, unlike the style edit that goes out under the same name.
  return ui::Json::object({{"name", "UPDATE"}, {"alignment", std::get<ParaLocalDeltaAlignment>(delta).alignment}});
}

}  // namespace vellora
