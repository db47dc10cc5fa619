// The program's window on the test's X server, seen and driven from outside: found by the
// program's process id, photographed, and given wheel clicks and key presses through XTest.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace gui::testing {

struct ProgramWindow {
  unsigned long id = 0;  // the X window
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

// The program's mapped top-level window, if it has one yet.
std::optional<ProgramWindow> FindProgramWindow(Display* dpy, pid_t pid);
// What the screen shows of the window: 0xRRGGBB pixels row by row; none when it cannot be read.
struct WindowPixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};
WindowPixels GrabWindow(Display* dpy, const ProgramWindow& window);
// Writes what the screen shows of the window to a PNG file.
void SaveWindowPng(Display* dpy, const ProgramWindow& window, const std::string& path);
// Puts the pointer at a point of the window.
void MovePointerInto(Display* dpy, const ProgramWindow& window, int x, int y);
// `count` clicks of the mouse wheel, as X11 sends them: button 5 (down) or 4 (up), each pressed
// and let go at once.
void WheelClicks(Display* dpy, bool down, int count);
// A hand's drag with the primary button: a press at one point (screen pixels), a move to the other
// in `steps` steps and the release there, each paused so the program sees the gesture as a person
// makes it (a long press, moves a frame apart, a rest before letting go).
void DragLikeAHand(Display* dpy, double fromX, double fromY, double toX, double toY, int steps = 12);
// `count` presses of the key, each let go at once, so that no key is held long enough to repeat.
void KeyPresses(Display* dpy, unsigned long keysym, int count);


// Asks the window to close, as its close button does.
void RequestClose(Display* dpy, unsigned long window);

// The viewable top-level windows of the screen.
std::vector<unsigned long> ViewableWindows(Display* dpy);

class ProgramRun;
enum class ChooserPanel { open, save, folder };
// Waits for a GTK file chooser that is not among `before`, gives it the keyboard and types `path`
// into its field one key at a time, each followed through the view probe (the location field of
// an open or folder chooser comes with Ctrl+L; a save chooser's name field is emptied first), then
// accepts it: the empty text once the chooser has closed, else what went wrong.
std::string ChooseInFileChooser(Display* dpy, ProgramRun& run, const std::vector<unsigned long>& before,
                                const std::string& path, ChooserPanel panel);

}  // namespace gui::testing
