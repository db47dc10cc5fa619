/*
 * Translates editing values and deltas to and from the JSON of the text input channel. Encoding
 * writes the fields as they are, while decoding checks types and offsets and returns nothing for a
 * message that does not fit, so the caller gets a whole result or none. Both directions convert
 * the text between UTF-8 and UTF-16, and lengths are compared after that conversion.
 */
#include "toolkit/services/text_input_protocol.h"

namespace ui::textinput {

namespace {

// A missing offset is accepted and later read by intAt as -1, meaning none; one of another type
// makes the message malformed.
bool isIntOrMissing(const Json& v) { return v.isNull() || v.isInt(); }
int intAt(const Json& object, std::string_view key) { return static_cast<int>(object[key].intOr(-1)); }

}  // namespace

// Adds to an object that may already have other fields. decodeValue in turn ignores fields it does
// not know, so a whole call with its method and client can be passed to it.
void writeValue(const TextEditingValue& value, Json& into) {
  into.set("text", value.textUtf8());
  into.set("selectionBase", value.selection.baseOffset);
  into.set("selectionExtent", value.selection.extentOffset);
  into.set("composingBase", value.composing.start);
  into.set("composingExtent", value.composing.end);
}

Json encodeValue(const TextEditingValue& value) {
  Json out = Json::object();
  writeValue(value, out);
  return out;
}

std::optional<TextEditingValue> decodeValue(const Json& fields) {
  if (!fields.isObject() || !fields["text"].isString()) return std::nullopt;
  for (const char* key : {"selectionBase", "selectionExtent", "composingBase", "composingExtent"}) {
    if (!isIntOrMissing(fields[key])) return std::nullopt;
  }
  TextEditingValue value;
  value.text = toUtf16(fields["text"].asString());
  value.selection = {intAt(fields, "selectionBase"), intAt(fields, "selectionExtent")};
  value.composing = {intAt(fields, "composingBase"), intAt(fields, "composingExtent")};
  // Counted in UTF-16 units, not bytes: "é" is 2 bytes but 1 unit, so a selection ending at 2 is
  // refused.
  const int len = static_cast<int>(value.text.size());
  if (value.selection.isValid() && value.selection.end() > len) return std::nullopt;
  // A selection may run backward, so its larger end is tested above; a composing range must also
  // have its start no later than its end.
  if (value.composing.isValid() && !value.composing.isWithin(len)) return std::nullopt;
  return value;
}

// The kind is not sent, as the host's form implies it through the two offsets: both -1 for
// nonText, equal for an insertion, the range for the others.
Json encodeDelta(const TextEditingDelta& delta) {
  int start = -1, end = -1;
  switch (delta.kind) {
    case TextEditingDelta::Kind::nonText: break;
    case TextEditingDelta::Kind::insertion: start = end = delta.insertionOffset; break;
    case TextEditingDelta::Kind::deletion:
    case TextEditingDelta::Kind::replacement: start = delta.range.start, end = delta.range.end; break;
  }
  return Json::object({
      {"oldText", toUtf8(delta.oldText)},
      {"deltaText", toUtf8(delta.text)},
      {"deltaStart", start},
      {"deltaEnd", end},
      {"selectionBase", delta.selection.baseOffset},
      {"selectionExtent", delta.selection.extentOffset},
      {"composingBase", delta.composing.start},
      {"composingExtent", delta.composing.end},
  });
}

std::optional<TextEditingDelta> decodeDelta(const Json& d) {
  if (!d.isObject() || !d["oldText"].isString() || !d["deltaText"].isString()) return std::nullopt;
  for (const char* key : {"deltaStart", "deltaEnd", "selectionBase", "selectionExtent", "composingBase", "composingExtent"}) {
    if (!isIntOrMissing(d[key])) return std::nullopt;
  }
  std::u16string oldText = toUtf16(d["oldText"].asString());
  std::u16string text = toUtf16(d["deltaText"].asString());
  const int start = intAt(d, "deltaStart"), end = intAt(d, "deltaEnd");
  const TextSelection selection{intAt(d, "selectionBase"), intAt(d, "selectionExtent")};
  const TextRange composing{intAt(d, "composingBase"), intAt(d, "composingExtent")};
  TextEditingDelta delta;
  // Recovers the kind from offsets and text. With start 2 and end 2 it is an insertion, with 2 and
  // 4 and no text a deletion, with 2 and 4 and text a replacement. A replacement of an empty range
  // therefore comes back as an insertion.
  if (start == -1 && end == -1) {
    // Text without a place to put it is malformed.
    if (!text.empty()) return std::nullopt;
    delta = TextEditingDelta::nonText(std::move(oldText), selection, composing);
  } else if (start == end) {
    delta = TextEditingDelta::insertion(std::move(oldText), start, std::move(text), selection, composing);
  } else if (text.empty()) {
    delta = TextEditingDelta::deletion(std::move(oldText), {start, end}, selection, composing);
  } else {
    delta = TextEditingDelta::replacement(std::move(oldText), {start, end}, std::move(text), selection, composing);
  }
  // Catches what the branches let through, such as a start after the end, a single -1 or offsets
  // past the old text. It must come before apply, which would return the old text for an invalid
  // delta and so give the wrong length below.
  if (!delta.isValid()) return std::nullopt;
  // The selection and composing range belong to the edited text: deleting {1, 3} from "abc" leaves
  // 1 unit, so a caret at 3 is refused although it fitted before.
  const int newLength = static_cast<int>(delta.apply().size());
  if (selection.isValid() && selection.end() > newLength) return std::nullopt;
  if (composing.isValid() && !composing.isWithin(newLength)) return std::nullopt;
  return delta;
}

Json encodeDeltas(const std::vector<TextEditingDelta>& deltas) {
  Json out = Json::array();
  for (const auto& d : deltas) out.push_back(encodeDelta(d));
  return out;
}

std::optional<std::vector<TextEditingDelta>> decodeDeltas(const Json& deltas) {
  if (!deltas.isArray()) return std::nullopt;
  std::vector<TextEditingDelta> out;
  for (const Json& d : deltas.asArray()) {
    auto delta = decodeDelta(d);
    // One bad delta drops the batch, since those after it build on its result. Whether the old
    // texts follow on from each other is left to the receiver; an empty array gives an empty list,
    // not a failure.
    if (!delta) return std::nullopt;
    out.push_back(std::move(*delta));
  }
  return out;
}

}  // namespace ui::textinput
