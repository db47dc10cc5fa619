// Pointer, scroll, pinch, key and input-method events of a platform window, handed to its engine.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "host/linux/platform_window.h"
#include "host/linux/window_impl.h"
#include "toolkit/engine/engine.h"

namespace gui {

namespace {

// A button outside these three gives 0, so a press adds nothing to `_buttons` and its release
// clears nothing.
int ButtonMask(guint button) {
  switch (button) {
    case GDK_BUTTON_PRIMARY: return ui::kPrimaryButton;
    case GDK_BUTTON_SECONDARY: return ui::kSecondaryButton;
    case GDK_BUTTON_MIDDLE: return ui::kMiddleButton;
    default: return 0;
  }
}

// An event without a device, and a source not listed here, counts as a mouse, so the caller gets a
// usable kind in every case.
ui::PointerDeviceKind DeviceKind(GdkEvent* event) {
  GdkDevice* device = gdk_event_get_device(event);
  if (device == nullptr) return ui::PointerDeviceKind::mouse;
  switch (gdk_device_get_source(device)) {
    case GDK_SOURCE_TOUCHSCREEN: return ui::PointerDeviceKind::touch;
    case GDK_SOURCE_PEN: return ui::PointerDeviceKind::stylus;
    case GDK_SOURCE_TOUCHPAD: return ui::PointerDeviceKind::trackpad;
    default: return ui::PointerDeviceKind::mouse;
  }
}

// GDK's state has one bit for Shift, Control or Alt without telling left from right, so the
// left-hand bit stands for either. OnKey corrects this with the sides it has seen itself. Super
// and Meta fold into one modifier here, as they do in ModifierOfKey.
std::uint32_t Modifiers(GdkModifierType state) {
  std::uint32_t modifiers = 0;
  if (state & GDK_SHIFT_MASK) modifiers |= ui::kShiftLeft;
  if (state & GDK_CONTROL_MASK) modifiers |= ui::kControlLeft;
  if (state & GDK_ALT_MASK) modifiers |= ui::kAltLeft;
  if (state & (GDK_META_MASK | GDK_SUPER_MASK)) modifiers |= ui::kMetaLeft;
  if (state & GDK_LOCK_MASK) modifiers |= ui::kCapsLock;
  return modifiers;
}

// The modifier a modifier key itself stands for, so that the state after the event is known.
std::uint32_t ModifierOfKey(guint keyval) {
  // A result of 0 tells OnKey that the key is an ordinary one, and that the held modifiers should
  // then be compared with GTK's state. Caps Lock gives 0 too, because it is a lock and is not
  // tracked as held.
  switch (keyval) {
    case GDK_KEY_Shift_L: return ui::kShiftLeft;
    case GDK_KEY_Shift_R: return ui::kShiftRight;
    case GDK_KEY_Control_L: return ui::kControlLeft;
    case GDK_KEY_Control_R: return ui::kControlRight;
    case GDK_KEY_Alt_L: return ui::kAltLeft;
    case GDK_KEY_Alt_R: return ui::kAltRight;
    case GDK_KEY_Meta_L:
    case GDK_KEY_Super_L: return ui::kMetaLeft;
    case GDK_KEY_Meta_R:
    case GDK_KEY_Super_R: return ui::kMetaRight;
    default: return 0;
  }
}

// Gives the UTF-8 text of a key, or an empty string for keys without a character and for control
// characters. g_unichar_to_utf8 writes at most six bytes and no terminator, so the returned length
// bounds the copy: U+00E9 gives the two bytes C3 A9.
std::string KeyText(guint keyval) {
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if (c == 0 || g_unichar_iscntrl(c)) return {};
  char text[8] = {};
  const int length = g_unichar_to_utf8(c, text);
  return std::string(text, static_cast<std::size_t>(length));
}

GesturePhase PinchPhase(GdkTouchpadGesturePhase phase) {
  switch (phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN: return GesturePhase::began;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE: return GesturePhase::changed;
    case GDK_TOUCHPAD_GESTURE_PHASE_END: return GesturePhase::ended;
    case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL: return GesturePhase::cancelled;
  }
  return GesturePhase::none;
}

}  // namespace

// Returning true stops GTK from passing the event on. The switch fills in what changed and the
// shared code at the end dispatches it; the cases that return early bypass that dispatch.
bool PlatformWindow::OnPointerEvent(GdkEvent* event) {
  if (_disposed || _host->engine() == nullptr) return false;
  ui::Engine& engine = *_host->engine();
  double sx = 0, sy = 0;
  if (gdk_event_get_position(event, &sx, &sy) && std::isfinite(sx) && std::isfinite(sy)) {
    _pointerX = sx, _pointerY = sy;
  } else {
    // A wheel click on X11 comes without a position: it happens where the pointer is.
    sx = _pointerX, sy = _pointerY;
  }
  const Point at = ContentPoint(sx, sy);
  // GDK's time is a 32-bit count of milliseconds, scaled here to microseconds. It is widened
  // before the multiplication, since 5,000,000 ms times 1000 no longer fits in 32 bits.
  ui::PointerData data{.kind = DeviceKind(event),
                       .timeStamp = ui::Duration(std::int64_t(gdk_event_get_time(event)) * 1000),
                       .x = at.x,
                       .y = at.y};
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS: {
      const guint button = gdk_button_event_get_button(event);
      // The set changes before the dispatch below copies it into `data.buttons`, so a down event
      // already includes its own button and an up event no longer does.
      _buttons |= ButtonMask(button);
      _press = {gdk_event_get_device(event), static_cast<int>(button), sx, sy, gdk_event_get_time(event)};
      _pressed = true;
      // One press event is kept at a time: the reference to the earlier one is given back before
      // the new one is taken.
      if (_lastPress != nullptr) gdk_event_unref(_lastPress);
      _lastPress = gdk_event_ref(event);
      gtk_widget_grab_focus(_area);
      data.change = ui::PointerChange::down;
      break;
    }
    case GDK_BUTTON_RELEASE:
      _buttons &= ~ButtonMask(gdk_button_event_get_button(event));
      if (_buttons == 0) _pressed = false;
      // With primary and secondary held, releasing the secondary is reported as a move with the
      // primary still down; releasing the primary then empties the set and becomes the up.
      data.change = _buttons == 0 ? ui::PointerChange::up : ui::PointerChange::move;
      break;
    case GDK_MOTION_NOTIFY:
      data.change = _buttons != 0 ? ui::PointerChange::move : ui::PointerChange::hover;
      break;
    case GDK_ENTER_NOTIFY:
      data.change = ui::PointerChange::add;
      break;
    case GDK_LEAVE_NOTIFY:
      // While a button is held the pointer stays ours; it leaves with the release.
      if (_buttons != 0) return false;
      data.change = ui::PointerChange::remove;
      break;
    case GDK_SCROLL: {
      double dx = 0, dy = 0;
      // A discrete direction counts as one step, with down and right positive, so GDK_SCROLL_UP
      // gives dy = -1. A smooth event brings its own deltas.
      switch (gdk_scroll_event_get_direction(event)) {
        case GDK_SCROLL_UP: dy = -1; break;
        case GDK_SCROLL_DOWN: dy = 1; break;
        case GDK_SCROLL_LEFT: dx = -1; break;
        case GDK_SCROLL_RIGHT: dx = 1; break;
        case GDK_SCROLL_SMOOTH: gdk_scroll_event_get_deltas(event, &dx, &dy); break;
      }
      // A wheel's clicks, and an X11 touchpad's smooth deltas, count notches; the view they scroll
      // sizes the notch. Other smooth deltas (Wayland touchpads) are already in logical units.
      const bool notches = gdk_scroll_event_get_direction(event) != GDK_SCROLL_SMOOTH ||
                           gdk_scroll_event_get_unit(event) == GDK_SCROLL_UNIT_WHEEL;
      if (dx == 0 && dy == 0) return true;
      data.change = ui::PointerChange::scroll;
      data.scrollDeltaX = dx;
      data.scrollDeltaY = dy;
      data.scrollInNotches = notches;
      break;
    }
    case GDK_TOUCHPAD_PINCH:
      // OnPinch dispatches its own pointer data, so this case returns before the shared dispatch,
      // which would send a second event for the same gesture.
      OnPinch(event, at);
      return true;
    default:
      return false;
  }
  data.buttons = _buttons;
  engine.dispatchPointer(data);
  return true;
}

// Reports a pinch twice: to the module as a message with the relative step, and to the engine as a
// pan-zoom event with the total scale since the gesture began. The caller has already checked that
// the engine exists.
void PlatformWindow::OnPinch(GdkEvent* event, Point location) {
  const GesturePhase phase = PinchPhase(gdk_touchpad_event_get_gesture_phase(event));
  if (_gestures.IsOrphaned(GestureKind::magnify, phase)) return;
  const double scale = gdk_touchpad_event_get_pinch_scale(event);
  double dx = 0, dy = 0;
  gdk_touchpad_event_get_deltas(event, &dx, &dy);
  // GDK's scale is relative to the start of the gesture, so the base goes back to 1 here;
  // otherwise the last scale of the previous pinch would distort the first step.
  if (phase == GesturePhase::began) _pinchScale = 1;
  // The module hears the step since the last event, as a magnification.
  const double step = _pinchScale > 0 ? scale / _pinchScale - 1 : 0;
  // Kept as the base of the next step. Scales of 1.0, 1.2 and 1.5 give steps of 0.2 and 0.25, and
  // 1.2 times 1.25 is the total of 1.5 again.
  _pinchScale = scale;
  _host->Send(PinchEvent(phase == GesturePhase::began ? 0 : step, location, phase));

  ui::PointerData data{.kind = ui::PointerDeviceKind::trackpad, .x = location.x, .y = location.y, .scale = scale};
  switch (phase) {
    case GesturePhase::began: data.change = ui::PointerChange::panZoomStart; break;
    case GesturePhase::changed: data.change = ui::PointerChange::panZoomUpdate; break;
    // A cancelled pinch closes the pan-zoom in the same way as one that ended, so the engine is
    // not left with an open gesture.
    default: data.change = ui::PointerChange::panZoomEnd; break;
  }
  _host->engine()->dispatchPointer(data);
}

// Takes the key from GTK at once by returning true, because whether the module uses it is learned
// later through `done`. An unused press then comes back through WindowImpl::OnKeyUnused.
bool PlatformWindow::OnKey(unsigned keyval, unsigned keycode, unsigned state_bits, bool down) {
  if (_disposed || _host->engine() == nullptr) return false;
  const auto state = static_cast<GdkModifierType>(state_bits);
  // The state GTK gives is the one before this key; the module wants the one after it.
  const std::uint32_t key_modifier = ModifierOfKey(keyval);
  // A modifier key changes its own side's bit and no other: with both Shift keys held, releasing
  // the left one leaves kShiftRight set.
  std::uint32_t held = down ? (_modifiers | key_modifier) : (_modifiers & ~key_modifier);
  if (key_modifier == 0) {
    // Sides are only known from the keys seen; the state fills in what was pressed elsewhere.
    const std::uint32_t from_state = Modifiers(state);
    // If Shift went down while another window had the keyboard, the state has it and `held` does
    // not, so the left bit is added. If it was released there, both sides are dropped. A right
    // Shift that was seen going down stays a right Shift.
    for (const std::uint32_t mask : {ui::kShiftMask, ui::kControlMask, ui::kAltMask, ui::kMetaMask}) {
      if ((from_state & mask) == 0) held &= ~mask;
      else if ((held & mask) == 0) held |= from_state & mask;
    }
  }
  _modifiers = held;
  // Caps Lock is read afresh from every event and kept out of `_modifiers`, where it would be
  // mistaken for a held key.
  const std::uint32_t locks = Modifiers(state) & ui::kCapsLock;
  // Keys are matched by hardware code, since the key value can change while a key is down: press
  // "a", then Shift, and the release may say "A". A second press without a release between them is
  // a repeat.
  const auto it = std::find(_keysDown.begin(), _keysDown.end(), keycode);
  ui::KeyEventType type = ui::KeyEventType::down;
  if (down) {
    if (it != _keysDown.end()) type = ui::KeyEventType::repeat;
    else _keysDown.push_back(keycode);
  } else {
    type = ui::KeyEventType::up;
    if (it != _keysDown.end()) _keysDown.erase(it);
  }
  // A press the module does not use goes on to the menus' shortcuts.
  std::function<void(bool)> done;
  if (down) {
    // The answer may come after the window has gone, so the callback holds a weak pointer and does
    // nothing once that is empty.
    WeakPtr<Window> window = _host->weak_window();
    done = [window, keyval, state_bits](bool handled) {
      if (Window* host = window.get(); host != nullptr && !handled) {
        static_cast<WindowImpl*>(host)->OnKeyUnused(keyval, state_bits);
      }
    };
  }
  _host->engine()->dispatchKey({.type = type,
                                .logical = keyval,
                                .physical = keycode,
                                .character = down ? KeyText(keyval) : std::string(),
                                .modifiers = held | locks},
                               std::move(done));
  return true;
}

// Pointer events are taken from `_area` and keys from the whole `_window`. The widgets take
// ownership of their controllers. The input method is created here but not attached to `_keys`;
// UpdateTextInput does that while a text client is active.
void PlatformWindow::InstallInput() {
  GtkEventController* pointer = gtk_event_controller_legacy_new();
  g_signal_connect(pointer, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
                     return static_cast<gboolean>(static_cast<PlatformWindow*>(data)->OnPointerEvent(event));
                   }),
                   this);
  gtk_widget_add_controller(_area, pointer);

  _im = gtk_im_multicontext_new();
  gtk_im_context_set_client_widget(_im, _area);
  // The handlers below share one path: the translator turns the input method's signal into deltas
  // and SendEdits passes them to the engine. Each checks `_disposed` first, because the signals
  // carry a bare `this`.
  auto commit = +[](GtkIMContext*, const char* text, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (!self->_disposed) self->SendEdits(self->_translator.commit(text != nullptr ? text : ""));
  };
  auto preedit_start = +[](GtkIMContext*, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (!self->_disposed) self->_translator.preeditStart();
  };
  auto preedit = +[](GtkIMContext* context, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return;
    char* text = nullptr;
    int cursor = 0;
    // The string is allocated for the caller, hence the g_free below. The cursor is counted in
    // characters, not bytes.
    gtk_im_context_get_preedit_string(context, &text, nullptr, &cursor);
    self->SendEdits(self->_translator.preeditChanged(text != nullptr ? text : "", cursor));
    g_free(text);
  };
  auto preedit_end = +[](GtkIMContext*, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (!self->_disposed) self->SendEdits(self->_translator.preeditEnd());
  };
  auto surrounding = +[](GtkIMContext* context, gpointer data) -> gboolean {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return FALSE;
    const auto around = self->_translator.surrounding();
    if (!around) return FALSE;
    // GTK takes the length, cursor and anchor as byte offsets into the UTF-8 text.
    gtk_im_context_set_surrounding_with_selection(context, around->text.c_str(), static_cast<int>(around->text.size()),
                                                  around->cursorIndex, around->anchorIndex);
    return TRUE;
  };
  auto delete_surrounding = +[](GtkIMContext*, int offset, int count, gpointer data) -> gboolean {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return FALSE;
    // Offset and count are in characters, relative to the cursor: -2 and 2 remove the two
    // characters before it.
    self->SendEdits(self->_translator.deleteSurrounding(offset, count));
    return TRUE;
  };
  g_signal_connect(_im, "commit", G_CALLBACK(commit), this);
  g_signal_connect(_im, "preedit-start", G_CALLBACK(preedit_start), this);
  g_signal_connect(_im, "preedit-changed", G_CALLBACK(preedit), this);
  g_signal_connect(_im, "preedit-end", G_CALLBACK(preedit_end), this);
  g_signal_connect(_im, "retrieve-surrounding", G_CALLBACK(surrounding), this);
  g_signal_connect(_im, "delete-surrounding", G_CALLBACK(delete_surrounding), this);

  _keys = gtk_event_controller_key_new();
  g_signal_connect(_keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType state,
                                  gpointer data) -> gboolean {
                     return static_cast<PlatformWindow*>(data)->OnKey(keyval, keycode, state, true);
                   }),
                   this);
  g_signal_connect(_keys, "key-released",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType state,
                                  gpointer data) {
                     static_cast<PlatformWindow*>(data)->OnKey(keyval, keycode, state, false);
                   }),
                   this);
  gtk_widget_add_controller(_window, _keys);
}

// The input method handlers do not look at the engine themselves, so its absence is handled here,
// and an empty list of deltas causes no call.
void PlatformWindow::SendEdits(const TextInputTranslator::Deltas& deltas) {
  if (!deltas.empty() && _host->engine() != nullptr) _host->engine()->updateEditingStateWithDeltas(deltas);
}

void PlatformWindow::UpdateTextInput(const ui::TextInputState& state) {
  if (_disposed || _im == nullptr) return;
  // The translator gets the new state before the input method is touched, so signals raised by the
  // calls below are worked out against it.
  _translator.setState(state);
  if (state.active) {
    // Only a text client hears the input method; other keys go to the module as they are.
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(_keys), _im);
    // The caret is given in whole pixels, relative to the client widget `_area`, so that the input
    // method can place its candidate window beside it.
    GdkRectangle caret{static_cast<int>(state.caretX), static_cast<int>(state.caretY),
                       static_cast<int>(state.caretWidth), static_cast<int>(state.caretHeight)};
    gtk_im_context_set_cursor_location(_im, &caret);
    gtk_im_context_set_use_preedit(_im, TRUE);
    gtk_im_context_focus_in(_im);
  } else {
    // Focus is taken away and any composition dropped before the context is detached from the key
    // controller.
    gtk_im_context_focus_out(_im);
    gtk_im_context_reset(_im);
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(_keys), nullptr);
  }
}

}  // namespace gui
