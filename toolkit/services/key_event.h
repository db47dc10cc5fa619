// A key going down, repeating or going up, with the key's place (physical) and meaning (logical)
// and the text it types.
#pragma once

#include <optional>
#include <string>

#include "toolkit/services/key_data.h"
#include "toolkit/services/logical_keys.h"

namespace ui {

struct KeyEvent {
  KeyEventType type = KeyEventType::down;
  PhysicalKeyboardKey physicalKey;
  LogicalKeyboardKey logicalKey;
  std::optional<std::string> character;  // UTF-8; none for keys that type nothing, and for ups
  Duration timeStamp{0};
  bool synthesized = false;  // made up to keep the pressed state in step with the host's

  bool isDown() const { return type == KeyEventType::down; }
  bool isRepeat() const { return type == KeyEventType::repeat; }
  bool isUp() const { return type == KeyEventType::up; }
  // Down or repeat: what shortcuts and text input react to.
  bool isDownOrRepeat() const { return type != KeyEventType::up; }
};

}  // namespace ui
