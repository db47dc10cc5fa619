/*
 * Drives and inspects the program from outside over an X connection: FindProgramWindow picks a
 * window by process id, and its position and size then feed the pixel grab and the pointer moves.
 * Input is faked with XTest and flushed in paced steps, so it lands wherever the pointer or the
 * keyboard focus is, not in a named window. ChooseInFileChooser joins both sides: it compares
 * window lists to spot the chooser and confirms typed text through the view probe. A ProgramWindow
 * is a snapshot, to be found again once the window moves or resizes.
 */
#include "host/linux/tests/support/program_window.h"

#include <algorithm>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "host/linux/tests/support/program_run.h"

// Last: X11's macros would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace gui::testing {
namespace {

// Xlib's default handler ends the process on an error such as BadWindow; with this one the failed
// call just returns its failure value.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::optional<long> WindowPid(Display* dpy, ::Window window) {
  // True asks for the atom only if it already exists, so 0 means that no client has set such a
  // property yet.
  const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", True);
  if (pid_atom == 0) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> pid;
  if (XGetWindowProperty(dpy, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && count == 1) {
    // Xlib hands out 32-bit property items as an array of long, even where long has 64 bits, so
    // the cast is to long and not to a 32-bit type.
    pid = *reinterpret_cast<long*>(data);
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// Lets the events reach the program one by one, as a hand's clicks would, rather than in one lump.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace

void DragLikeAHand(Display* dpy, double fromX, double fromY, double toX, double toY, int steps) {
  const auto at = [](double v) { return static_cast<int>(std::lround(v)); };
  XTestFakeMotionEvent(dpy, -1, at(fromX), at(fromY), CurrentTime);
  XFlush(dpy);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XFlush(dpy);
  for (int i = 1; i <= steps; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // Each point is computed from the start, so rounding does not add up: from 100 to 220 in 12
    // steps gives 110, 120 and so on, and the last step lands exactly on 220.
    XTestFakeMotionEvent(dpy, -1, at(fromX + (toX - fromX) * i / steps), at(fromY + (toY - fromY) * i / steps), CurrentTime);
    XFlush(dpy);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
}

std::optional<ProgramWindow> FindProgramWindow(Display* dpy, pid_t pid) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::optional<ProgramWindow> found;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return found;
  // The program's popups and tooltips carry its pid as well: its window is the largest.
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    // A window without a process id gives an empty optional, which is unequal to any pid and so is
    // skipped too.
    if (WindowPid(dpy, children[i]) != pid) continue;
    const auto area = [](unsigned w, unsigned h) { return static_cast<unsigned long>(w) * h; };
    // On equal areas the earlier window stays. A 300x200 popup (60000) never replaces a 1024x768
    // window (786432), whichever is listed first.
    if (found && area(found->width, found->height) >= area(attributes.width, attributes.height)) continue;
    found = ProgramWindow{children[i], attributes.x, attributes.y, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height)};
  }
  if (children != nullptr) XFree(children);
  return found;
}

WindowPixels GrabWindow(Display* dpy, const ProgramWindow& window) {
  XImage* shot = XGetImage(dpy, window.id, 0, 0, window.width, window.height, AllPlanes, ZPixmap);
  // An empty result has width and height 0 and no pixels; callers tell failure by that, as
  // SaveWindowPng does.
  if (shot == nullptr) return {};
  WindowPixels grabbed{static_cast<int>(window.width), static_cast<int>(window.height), {}};
  grabbed.pixels.reserve(static_cast<std::size_t>(window.width) * window.height);
  for (unsigned y = 0; y < window.height; ++y)
    for (unsigned x = 0; x < window.width; ++x)
      grabbed.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(shot, static_cast<int>(x), static_cast<int>(y))) & 0xffffffu);
  XDestroyImage(shot);
  return grabbed;
}

void SaveWindowPng(Display* dpy, const ProgramWindow& window, const std::string& path) {
  const WindowPixels grabbed = GrabWindow(dpy, window);
  if (grabbed.pixels.empty()) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, grabbed.width, grabbed.height);
  // Cairo wants a flush before its pixels are written directly and mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < grabbed.height; ++y) {
    // Rows are stride bytes apart, which may be more than width * 4. RGB24 keeps each pixel as a
    // native 32-bit 0xRRGGBB value, so the grabbed values are stored unchanged.
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < grabbed.width; ++x) row[x] = grabbed.at(x, y);
  }
  cairo_surface_mark_dirty(image);
  cairo_surface_write_to_png(image, path.c_str());
  cairo_surface_destroy(image);
}

void MovePointerInto(Display* dpy, const ProgramWindow& window, int x, int y) {
  // Screen -1 means the screen the pointer is on; the window's offset turns the point into root
  // coordinates.
  XTestFakeMotionEvent(dpy, -1, window.x + x, window.y + y, CurrentTime);
  XFlush(dpy);
}

void WheelClicks(Display* dpy, bool down, int count) {
  const unsigned button = down ? 5 : 4;
  for (int i = 0; i < count; ++i) {
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XFlush(dpy);
    Pause();
  }
  // Waits until the server has processed the events; the program may still be handling them.
  XSync(dpy, False);
}

void KeyPresses(Display* dpy, unsigned long keysym, int count) {
  // No modifier is pressed along with it, so the keysym should be one that its key gives without
  // Shift.
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  for (int i = 0; i < count; ++i) {
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
    Pause();
  }
  XSync(dpy, False);
}

std::vector<unsigned long> ViewableWindows(Display* dpy) {
  // A window may go between the listing and the question about it (a popup closing).
  XSync(dpy, False);
  // Set only after the sync above, so errors of earlier requests still reach the previous handler.
  auto* previous = XSetErrorHandler(IgnoreXErrors);
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::vector<unsigned long> viewable;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable) viewable.push_back(children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  // Draws in any outstanding errors while they are still ignored; restoring the handler first
  // could let one through to it.
  XSync(dpy, False);
  XSetErrorHandler(previous);
  return viewable;
}

void RequestClose(Display* dpy, unsigned long window) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. It is only a
  // request: the program decides whether and when to close.
  XSendEvent(dpy, window, False, NoEventMask, &close);
  XFlush(dpy);
}

// Take `before` ahead of the action that opens the chooser, or the chooser counts as an old window
// and is never found. Each wait has its own full time limit.
std::string ChooseInFileChooser(Display* dpy, ProgramRun& run, const std::vector<unsigned long>& before,
                                const std::string& path, ChooserPanel panel) {
  std::optional<unsigned long> chooser;
  const bool opened = Eventually([&] {
    for (unsigned long w : ViewableWindows(dpy)) {
      if (std::find(before.begin(), before.end(), w) == before.end()) chooser = w;
    }
    return chooser.has_value();
  });
  if (!opened) return "no file chooser opened";
  if (!run.WaitForView(HostLabel("Cancel"))) return "the chooser shows no Cancel";
  // The keys go where the field shows they arrived: a busy program may take the focus late.
  const bool focused = Eventually([&] {
    // Focus and keys are sent again on each poll until the probe shows their effect; repeating
    // them does no harm, as selecting and erasing an empty field leaves it empty.
    XSetInputFocus(dpy, *chooser, RevertToParent, CurrentTime);
    XFlush(dpy);
    if (panel == ChooserPanel::save) {
      PressKeys(dpy, {XK_Control_L, XK_a});
      PressKeys(dpy, {XK_BackSpace});
      const std::optional<ShownView> field = ShownNow(run, HostField());
      return field && field->text.empty();
    }
    PressKeys(dpy, {XK_Control_L, XK_l});
    return ShownNow(run, HostField()).has_value();
  });
  if (!focused) return "the chooser's field did not take the keyboard";
  // The field may complete what was typed, so only its start is compared.
  std::string typed;
  for (char c : path) {
    // Typed outside the polling, so waiting for a slow program never enters a character twice.
    TypeCharacter(dpy, c);
    typed += c;
    const bool shown = Eventually([&] {
      const std::optional<ShownView> field = ShownNow(run, HostField());
      return field && field->text.starts_with(typed);
    });
    if (!shown) return "the chooser's field does not show \"" + typed + "\"";
  }
  if (panel == ChooserPanel::folder) {
    if (!run.ClickView(dpy, HostLabel("Open"))) return "the folder chooser shows no Open";
  } else {
    PressKeys(dpy, {XK_Return});
  }
  // The chooser counts as closed once its window is no longer viewable, whether it was destroyed
  // or only hidden.
  const bool closed = Eventually([&] {
    const auto now = ViewableWindows(dpy);
    return std::find(now.begin(), now.end(), *chooser) == now.end();
  });
  return closed ? "" : "the file chooser stays open";
}

}  // namespace gui::testing
