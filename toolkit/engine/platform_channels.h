// The toolkit's own channels between the engine's host side and the module: each message is the
// JSON text of an object whose "method" names the call.
//
//   ui/mousecursor  module -> host  {"method":"activateSystemCursor","kind":name}
//   ui/clipboard    module -> host  {"method":"Clipboard.getData"} -> {"text": text or null}
//                                   {"method":"Clipboard.setData","text":text} -> {}
//   ui/textinput    both ways: the input method and its client, see toolkit/services/text_input_protocol.h
//   ui/settings     host -> module  {"textScaleFactor", "platformBrightness": "light"|"dark",
//                                   "alwaysUse24HourFormat"}
//   ui/lifecycle    host -> module  the state's name as plain text ("resumed", "inactive", ...)
//   ui/localization host -> module  {"locales": ["de-DE", "en"]}
#pragma once

#include <optional>

#include "toolkit/base/json.h"
#include "toolkit/engine/binary_messenger.h"

namespace ui::channels {

inline constexpr const char* kMouseCursor = "ui/mousecursor";
inline constexpr const char* kClipboard = "ui/clipboard";
inline constexpr const char* kTextInput = "ui/textinput";
inline constexpr const char* kSettings = "ui/settings";
inline constexpr const char* kLifecycle = "ui/lifecycle";
inline constexpr const char* kLocalization = "ui/localization";

Bytes encode(const Json& value);
// The JSON object a message holds; nothing for a missing message, malformed text or a non-object.
std::optional<Json> decodeObject(const std::optional<Bytes>& message);

}  // namespace ui::channels
