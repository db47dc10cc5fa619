// What an engine needs of the program that embeds it: the host's loop, a frame clock, a place to
// show frames, and the platform services the toolkit itself uses. host/linux implements it on
// GTK; tests fake it. Every call comes on the host's loop, never inside module code.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/base/event_loop.h"
#include "toolkit/engine/rendered_frame.h"

namespace ui {

// The input method's view of the focused text client (see toolkit/services/text_input_protocol.h).
struct TextInputState {
  bool active = false;    // a client is attached and shown
  int client = 0;         // its id, echoed in TextInputClient calls
  std::string inputType;  // "text", "multiline"
  bool obscured = false;
  std::string inputAction;  // what Enter does: "done", "newline", ...
  std::string text;  // the client's text, UTF-8 (surrounding text for the input method)
  int selectionBase = -1;  // UTF-16 offsets into text; -1 when none
  int selectionExtent = -1;
  int composingBase = -1;
  int composingExtent = -1;
  double caretX = 0;  // the caret in window coordinates (logical), for placing candidate windows
  double caretY = 0;
  double caretWidth = 0;
  double caretHeight = 0;
  double composingX = 0;  // the composing text in window coordinates (logical); empty when none
  double composingY = 0;
  double composingWidth = 0;
  double composingHeight = 0;
  double editableWidth = 0;  // the editable's size, and where it is: column-major, editable -> window
  double editableHeight = 0;
  std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool operator==(const TextInputState&) const = default;
};

class EmbedderHost {
public:
  virtual ~EmbedderHost() = default;

  // Where the host side of the engine's channels runs: its handlers, replies and these calls.
  virtual EventLoop& hostLoop() = 0;

  // The module has something new to show: ask the frame clock, which then calls Engine::beginFrame.
  virtual void scheduleFrame() = 0;
  // A rendered frame to show until the next one.
  virtual void presentFrame(std::shared_ptr<const RenderedFrame> frame) = 0;

  // A cursor by its CSS name ("default", "pointer", "text", ...); unknown names show the arrow.
  virtual void setCursor(const std::string& name) = 0;
  // Plain-text clipboard. `done` may run later; nullopt when the clipboard holds no text.
  virtual void readClipboardText(std::function<void(std::optional<std::string>)> done) = 0;
  // Whether the clipboard holds text that is not empty. Hosts that can tell without reading the
  // text (from the clipboard's formats) should; this one reads it.
  virtual void clipboardHasText(std::function<void(bool)> done) {
    readClipboardText([done = std::move(done)](std::optional<std::string> text) { done(text && !text->empty()); });
  }
  virtual void writeClipboardText(const std::string& text) = 0;
  // The focused text client changed: attach, detach or move the input method.
  virtual void updateTextInput(const TextInputState& state) = 0;
};

}  // namespace ui
