// The editor's input for the engine: pointer events with click counting, wheel scrolling, the
// characters of the text input, the keys of a focused form field and the cursor.
#include <cmath>

#include "app/pdf/dummy_text_box.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_element.h"
#include "app/base/json_ex.h"
#include "app/pdf/viewport.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/scroll_physics.h"

namespace vellora {
namespace {

using Key = ui::LogicalKeyboardKey;

bool isEnter(Key key) { return key == Key::enter || key == Key::numpadEnter; }

// Keys that move the caret or delete in a field: the document's own shortcuts must not act on
// them as well (scrolling the page while the caret moves).
bool isFieldEditingKey(Key key) {
  for (Key k : {Key::arrowLeft, Key::arrowRight, Key::arrowUp, Key::arrowDown, Key::home, Key::end, Key::pageUp,
                Key::pageDown, Key::backspace, Key::del, Key::tab}) {
    if (key == k) return true;
  }
  return false;
}

}  // namespace

// Sends without waiting for an answer, and drops the message when there is no channel.
// handlePointerEvent() sets mute for moves and hovers.
void Editor::sendInput(ui::Json message, bool mute) {
  if (_channel) ui::unawaited(_channel->send(std::move(message), mute));
}

// The handles are cleared even when no loop is left to cancel them at, so no stale timer remains
// stored.
void Editor::cancelInputTimers() {
  auto* loop = ui::EventLoop::current();
  if (_scrollTimer && loop) loop->cancelTimer(*_scrollTimer);
  if (_formTimer && loop) loop->cancelTimer(*_formTimer);
  _scrollTimer.reset();
  _formTimer.reset();
}

// Turns a toolkit event into one engine mouse message. A press takes its buttons from the event,
// while a release repeats those that countClick() stored at the press.
void Editor::handlePointerEvent(const ui::PointerEvent& event) {
  using T = ui::PointerEventType;
  if (event.type == T::scroll) {
    onScrollSignal(event);
    return;
  }
  InputType type = InputType::move;
  int buttons = event.buttons;
  switch (event.type) {
    case T::down:
      _focusScope->requestFocus();
      ui::unawaited(clearSelection());
      // This has to run before the message is built below, which reads _clickCount. It also stores
      // the buttons that the matching release will need.
      countClick(event);
      type = InputType::press;
      break;
    case T::up: type = InputType::release; buttons = _lastPressButtons; break;
    // A cancelled press would leave the engine selecting text: it ends like a release.
    case T::cancel:
      // Zero means that no press is open, because each release clears the value. Such a cancel has
      // nothing to end and sends nothing.
      if (_lastPressButtons == 0) return;
      type = InputType::release;
      buttons = _lastPressButtons;
      break;
    case T::move: type = InputType::move; break;
    case T::enter: type = InputType::enter; break;
    case T::exit: type = InputType::exit; break;
    // A hover goes out as a move with no buttons, so it cannot look like a drag.
    case T::hover: type = InputType::move; buttons = 0; break;
    default: logWarn("Unhandled event: " + describePointerEvent(event)); return;
  }
  // Only a press carries the running count: the second click of a double click sends 2 with its
  // press and 1 with its release.
  const int clicks = type == InputType::press ? _clickCount : 1;
  sendInput(mouseInput(event, type, buttons, clicks), type == InputType::move);
  // Cleared only after the release was sent, so a cancel that follows finds no open press.
  if (type == InputType::release) _lastPressButtons = 0;
}

// Each press is measured against the one before it, not the first of the series. Three quick
// presses on one spot count 1, 2, 3 with no upper limit, and a gap or offset exactly at the limit
// starts again at 1. A change of button does not break the series.
void Editor::countClick(const ui::PointerEvent& press) {
  const bool apart = !_lastPressTime || press.timeStamp - *_lastPressTime >= kClickCountWindow ||
                     std::abs(press.position.dx - _lastPressPosition.dx) >= kClickCountSlop ||
                     std::abs(press.position.dy - _lastPressPosition.dy) >= kClickCountSlop;
  _clickCount = apart ? 1 : _clickCount + 1;
  _lastPressTime = press.timeStamp;
  _lastPressPosition = press.position;
  _lastPressButtons = press.buttons;
}

// A scroll has no end event, so each signal restarts a timer. _scrolling turns true on the first
// signal and false once kScrollEndDelay passes without another.
void Editor::onScrollSignal(const ui::PointerEvent& event) {
  auto& loop = ui::EventLoop::require();
  if (!_scrollTimer) {
    logWarn("Scroll start...");
    _scrolling.setValue(true);
  } else {
    loop.cancelTimer(*_scrollTimer);
  }
  _scrollTimer = loop.addTimer(kScrollEndDelay, [this] {
    _scrollTimer.reset();
    _scrolling.setValue(false);
    logWarn("Scroll end");
  });
  // The document view's scrollable moves the view up and down; what is left is the sideways part.
  if (event.scrollDelta.dx == 0 || !_viewport) return;
  // Wheel notches are scaled by a step that depends on the view's width, so 2 notches move two
  // steps; other deltas are used as they are.
  const double dx = event.scrollInNotches ? event.scrollDelta.dx * ui::wheelNotchStep(_viewport->viewSize().width)
                                          : event.scrollDelta.dx;
  _viewport->scrollBy({dx, 0});
}

// One message goes out per grapheme cluster, so a letter with a combining accent stays together.
// All clusters of one text share the same time.
void Editor::handleCharacterInput(const std::string& text) {
  if (!_channel) return;
  const double now = wallClockSeconds();
  for (const std::string& character : graphemeClusters(text)) sendInput(characterInput(character, now));
}

// Forwards each key event to the engine while a form field has the focus, then decides whether the
// application may see it too. With an UNKNOWN field type nothing is sent and the event passes on.
ui::KeyEventResult Editor::handleFormKey(const ui::KeyEvent& event) {
  if (_focusedFormFieldType == ServerFormFieldType::UNKNOWN) return ui::KeyEventResult::ignored;
  const ui::HardwareKeyboard* keyboard = ui::HardwareKeyboard::maybeOf();
  const int modifiers = keyboard ? engineModifiers(keyboard->isControlPressed(), keyboard->isShiftPressed(),
                                                   keyboard->isAltPressed(), keyboard->isMetaPressed())
                                 : 0;
  const double now = wallClockSeconds();
  sendInput(keyInput(event, modifiers, now));
  const Key key = event.logicalKey;
  if (key == Key::space || key == Key::escape || isEnter(key)) {
    // These keys are claimed here and go no further, so their characters are sent from here, after
    // the key message, for presses and repeats but not for the key's release. Escape produces no
    // character.
    if (event.isDownOrRepeat() && key == Key::space) sendInput(characterInput(" ", now));
    if (event.isDownOrRepeat() && isEnter(key)) sendInput(characterInput("\r", now));
    return ui::KeyEventResult::handled;
  }
  // Everything else goes on, so that the text input produces its characters and the
  // application's shortcuts (copy, paste, undo) still run.
  return isFieldEditingKey(key) ? ui::KeyEventResult::handled : ui::KeyEventResult::ignored;
}

// Old connection, timer and key handler are torn down first in both directions. Moving from one
// text field straight to another therefore starts afresh, with a single timer.
void Editor::setFormTextFieldFocused(bool focused) {
  _textBox->closeInputConnection();
  if (_formTimer) ui::EventLoop::require().cancelTimer(*_formTimer);
  _formTimer.reset();
  _focusScope->onKeyEvent = nullptr;
  _formTextFieldFocused.setValue(focused);
  if (!focused) return;
  _focusScope->requestFocus();
  // The handler and the timer below hold a bare pointer to the editor;
  // setFormTextFieldFocused(false) takes both away again.
  _focusScope->onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) { return handleFormKey(event); };
  _textBox->openInputConnection();
  _formTimer = ui::EventLoop::require().addTimer(
      kFormRectInterval, [this] { ui::unawaited(updateTextInputRect()); }, kFormRectInterval);
}

// Asks the engine where the focused field is and moves the text box there. A reply that cannot be
// used leaves the last rectangle in place.
ui::Future<void> Editor::updateTextInputRect() {
  // Without a bound document view (the organizer shows, the arena closed) there is no place on screen.
  const auto viewShown = [this] { return _viewport && _viewport->contextBound().value(); };
  if (!_channel || !viewShown()) co_return;
  auto alive = _alive;
  // The field may lose the focus before the engine answers: a refusal is no fault.
  NativeMessage reply =
      co_await _channel->post(engineRequest("/Form.GetFocusedAnnotationRect"), PostOptions{.reportFailure = false});
  // All of this can change during the wait. The alive flag is tested first because the other
  // checks read the editor itself.
  if (!*alive || !replySucceeded(reply) || !viewShown() || !formTextFieldFocused()) co_return;
  const ui::Json& index = reply["pageIndex"];
  PDFPage* page = index.isInt() ? getPageAtIndex(static_cast<int>(index.asInt())) : nullptr;
  const ui::Json& rect = reply["rect"];
  // The four numbers are read as left, top, right, bottom in page coordinates; one that is not a
  // number discards the whole rectangle.
  if (!page || !rect.isArray() || rect.size() != 4) co_return;
  const auto left = jsonDouble(rect[0]), top = jsonDouble(rect[1]), right = jsonDouble(rect[2]),
             bottom = jsonDouble(rect[3]);
  if (!left || !top || !right || !bottom) co_return;
  // Two conversions follow: page to viewport for the whole rectangle, then viewport to global for
  // its corner. Width and height are kept from the first one.
  const Rect onScreen = _viewport->pageToViewportRect(Rect::fromLTRB(*left, *top, *right, *bottom), *page);
  _textBox->updateTextInputRect(Rect::fromLTWH(_viewport->viewportToGlobal(onScreen.topLeft()).dx,
                                               _viewport->viewportToGlobal(onScreen.topLeft()).dy, onScreen.width(),
                                               onScreen.height()));
}

// Taking the focus away makes the engine store the field's text. sendInput() returns no answer to
// wait for, so a fixed delay stands in for it.
ui::Future<void> Editor::commitFocusedFormField() {
  if (!success() || !formTextFieldFocused()) co_return;
  sendInput(ui::Json::object({{"_name", "/Form.KillFocus"}}));
  co_await ui::delay(kFormCommitWait);
}

void Editor::onFocusChanged(const NativeMessage& message) {
  // A message without a whole-number focusType leaves the remembered field type as it was.
  if (!message["focusType"].isInt()) return;
  const ui::Json& field = message["focusedFormFieldType"];
  // An absent field type is read as index 0, one that is not a whole number as index -1.
  _focusedFormFieldType = serverFormFieldTypeAt(field.isNull() ? 0 : field.intOr(-1));
}

// The first taker wins: a focused form field uses the engine's own undo, then the selected element
// may handle it, and only then does the undo stack move. With nothing to undo the future is
// already complete.
ui::Future<void> Editor::undo() {
  if (formTextFieldFocused()) {
    sendInput(ui::Json::object({{"_name", "/Form.Undo"}}));
    return ui::Future<void>::value();
  }
  if (_selectedElement && _selectedElement->handleUndo()) return ui::Future<void>::value();
  return canUndo() ? _undoManager->undo() : ui::Future<void>::value();
}

// Asks the same three takers in the same order as undo().
ui::Future<void> Editor::redo() {
  if (formTextFieldFocused()) {
    sendInput(ui::Json::object({{"_name", "/Form.Redo"}}));
    return ui::Future<void>::value();
  }
  if (_selectedElement && _selectedElement->handleRedo()) return ui::Future<void>::value();
  return canRedo() ? _undoManager->redo() : ui::Future<void>::value();
}

void Editor::cursor(const std::string& name) {
  // Repeats of the same name are not sent. Without a channel the name is not remembered either, so
  // it still goes out once there is one.
  if (!_channel || _lastCursor == name) return;
  _lastCursor = name;
  sendInput(ui::Json::object({{"_name", "/Cursor.Update"}, {"cursor", name}}));
}

}  // namespace vellora
