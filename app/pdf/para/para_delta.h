// The local edits of a text block that travel to the engine one at a time: text edits (with the
// caret's style when the user set one), style edits over a range and alignment changes, their log
// forms, and the engine's edit command for each.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "app/base/text_diff.h"
#include "app/pdf/style_manager.h"
#include "toolkit/base/json.h"
#include "toolkit/painting/color.h"
#include "toolkit/services/text_editing.h"

namespace vellora {

enum class ParaLocalDeltaTextType { select, deletion, insert, replace };
// "select", "delete", "insert" or "replace".
const char* paraDeltaTextTypeName(ParaLocalDeltaTextType type);

struct ParaLocalDeltaText {
  ParaLocalDeltaTextType type = ParaLocalDeltaTextType::select;
  int start = 0;
  int end = 0;
  std::u16string text;
  ui::TextSelection selection;
  ui::TextRange composing;
  TextEditingDeltaSource source = TextEditingDeltaSource::action;
  std::optional<PDFTextStyle> caretStyle;

  // From the platform's delta: a selection-only update selects 0..0 with no text.
  static ParaLocalDeltaText fromPlatform(const ui::TextEditingDelta& delta, TextEditingDeltaSource source,
                                         std::optional<PDFTextStyle> caretStyle = std::nullopt);
};

struct ParaLocalDeltaStyle {
  int start = 0;
  int end = -1;  // -1: to the end of the text
  FacePtr face;
  std::optional<double> fontSize;
  std::optional<ui::Color> color;
  std::optional<std::map<std::string, std::string>> fontMap;
};

struct ParaLocalDeltaAlignment {
  std::string alignment;
};

using ParaLocalDelta = std::variant<ParaLocalDeltaText, ParaLocalDeltaStyle, ParaLocalDeltaAlignment>;

// "ParaLocalDeltaText", "ParaLocalDeltaStyle" or "ParaLocalDeltaAlignment".
const char* paraDeltaKindName(const ParaLocalDelta& delta);
std::string paraDeltaToString(const ParaLocalDelta& delta);
const char* sourceName(TextEditingDeltaSource source);

// The "command" of the delta's "/Edit"; none for a selection-only delta. An empty replacement goes
// out as an insertion, so a REPLACE without "end" always means "to the end of the text".
std::optional<ui::Json> paraEditCommand(const ParaLocalDelta& delta);

}  // namespace vellora
