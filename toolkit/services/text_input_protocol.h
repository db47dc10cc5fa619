// The messages between a window's text input client and the host's input method, on the engine's
// "ui/textinput" channel. Each is a JSON object whose "method" names the call; texts are UTF-8,
// every offset counts UTF-16 code units, -1 means none, rectangles are {x, y, width, height} in
// logical units. README.md (the engine section) explains the exchange.
//
// module -> host
//   TextInput.setClient         {client, inputType: "text"|"multiline", obscureText, inputAction}
//   TextInput.setEditingState   {text, selectionBase, selectionExtent, composingBase, composingExtent}
//   TextInput.setEditableSizeAndTransform {width, height, transform: 16 numbers, column-major,
//                                          editable -> window}
//   TextInput.setCaretRect      {x, y, width, height}  in the editable's coordinates
//   TextInput.setComposingRect  {x, y, width, height}  in the editable's coordinates
//   TextInput.show | TextInput.hide | TextInput.clearClient   {}
// host -> module
//   TextInputClient.updateEditingState  {client, text, selectionBase, ...}  (a whole new value)
//   TextInputClient.updateEditingStateWithDeltas {client, deltas: [delta, ...]}, each delta
//       {oldText, deltaText, deltaStart, deltaEnd, selectionBase, selectionExtent, composingBase,
//        composingExtent}: insertion deltaStart == deltaEnd with deltaText; deletion deltaStart <
//        deltaEnd with "" ; replacement deltaStart < deltaEnd with deltaText; selection or
//        composing only deltaStart == deltaEnd == -1. A batch whose oldText is not the client's
//        text is refused, and the client sends its state again.
//   TextInputClient.performAction       {client, action: see textInputActionName}
//   TextInputClient.onConnectionClosed  {client}
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/json.h"
#include "toolkit/services/text_editing.h"

namespace ui::textinput {

inline constexpr const char* kSetClient = "TextInput.setClient";
inline constexpr const char* kSetEditingState = "TextInput.setEditingState";
inline constexpr const char* kSetEditableSizeAndTransform = "TextInput.setEditableSizeAndTransform";
inline constexpr const char* kSetCaretRect = "TextInput.setCaretRect";
inline constexpr const char* kSetComposingRect = "TextInput.setComposingRect";
inline constexpr const char* kShow = "TextInput.show";
inline constexpr const char* kHide = "TextInput.hide";
inline constexpr const char* kClearClient = "TextInput.clearClient";

inline constexpr const char* kUpdateEditingState = "TextInputClient.updateEditingState";
inline constexpr const char* kUpdateEditingStateWithDeltas = "TextInputClient.updateEditingStateWithDeltas";
inline constexpr const char* kPerformAction = "TextInputClient.performAction";
inline constexpr const char* kOnConnectionClosed = "TextInputClient.onConnectionClosed";

// A value's fields (text, selectionBase, ...), added to `into`.
void writeValue(const TextEditingValue& value, Json& into);
Json encodeValue(const TextEditingValue& value);
// Nothing when the fields are missing or do not fit the text.
std::optional<TextEditingValue> decodeValue(const Json& fields);

Json encodeDelta(const TextEditingDelta& delta);
std::optional<TextEditingDelta> decodeDelta(const Json& delta);
Json encodeDeltas(const std::vector<TextEditingDelta>& deltas);
// Nothing when any delta is malformed.
std::optional<std::vector<TextEditingDelta>> decodeDeltas(const Json& deltas);

}  // namespace ui::textinput
