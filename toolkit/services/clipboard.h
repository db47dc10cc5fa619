// The window's plain-text clipboard, found through the running instance. The engine gives one that
// reaches the host's clipboard over its channel; tests give a fake. Whoever makes one attaches it
// to its instance (Instance::attach<Clipboard>) and keeps it longer than the instance.
#pragma once

#include <optional>
#include <string>

#include "toolkit/base/future.h"

namespace ui {

class Clipboard {
public:
  Clipboard() = default;
  virtual ~Clipboard() = default;
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  static Clipboard* maybeOf();

  // Nothing when the clipboard holds no text.
  virtual Future<std::optional<std::string>> getText() = 0;
  // Whether the clipboard holds text that is not empty (for enabling Paste). Clipboards that can
  // tell without reading the text (the host's, from its formats) do; this one reads it.
  virtual Future<bool> hasText();
  virtual void setText(const std::string& text) = 0;
};

}  // namespace ui
