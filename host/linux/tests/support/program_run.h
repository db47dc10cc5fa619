// The program `vellora` run as a child process for a test: its own environment, its log in a
// file, and waiting for log lines and for its end with a time limit (the X server is real).
// The program's view probe (VELLORA_VIEW_PROBE) shows the test what the program shows: the
// module's views and the host's labels with their places on the screen, so that a test clicks
// and types where the views really are, and waits for what they show rather than for a time.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _XDisplay Display;

namespace gui::testing {

// How long a test waits for the program at the most: far beyond what it needs on an idle machine,
// so that a machine busy with builds beside it only makes the test slower.
inline constexpr std::chrono::seconds kProgramDeadline{180};

// Polls `condition` until it holds or `limit` passes; true when it held.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit = kProgramDeadline) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// The environment of a program run on the X server `display` with everything it keeps under
// `home`: no session bus (the program is its own single instance) and GTK's Cairo renderer.
std::map<std::string, std::string> ProgramEnvironment(const std::string& display, const std::string& home);

// A view the program shows, placed on the screen (the X server's root window, in pixels).
struct ShownView {
  std::string type;  // the toolkit widget's class, or GTK's ("GtkLabel") for the host's labels
  std::string text;  // what it shows; an obscured field shows bullets
  double x = 0, y = 0, width = 0, height = 0;
  int window = -1;  // the index of the window whose module shows it; -1 for the host's labels
  double centerX() const { return x + width / 2; }
  double centerY() const { return y + height / 2; }
  bool operator==(const ShownView&) const = default;
};
using ViewMatch = std::function<bool(const ShownView&)>;
ViewMatch ViewWithText(const std::string& text);
ViewMatch ViewOfType(const std::string& type);
// A label of the host's own (the menu bar, its menus, the host's popups) with this text.
ViewMatch HostLabel(const std::string& text);
// A text field of the host's (a file chooser's).
ViewMatch HostField();
// A view that `match` finds within `outer`'s box (a field inside its frame).
ViewMatch ViewInside(const ShownView& outer, ViewMatch match);

// The views of one probe answer, in tree order (a view drawn over another comes after it); a
// module's views lying wholly outside its window are left out.
std::vector<ShownView> ShownViews(const nlohmann::json& answer);

// Input as a hand gives it, through the X server's test extension.
void ClickAt(Display* dpy, double x, double y, int button = 1);
// Presses the keys (X keysyms) in order and lets them go in reverse.
void PressKeys(Display* dpy, std::initializer_list<unsigned long> keysyms);
// One key per character, with Shift where the character needs it.
void TypeCharacter(Display* dpy, char c);

class ProgramRun {
public:
  ProgramRun(const std::string& program, const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment, const std::string& log_path);
  // Kills the program when it is still running.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return _pid; }
  std::string Log() const;
  // Waits until the log holds `text`; false when the time ran out or the program ended first.
  bool WaitForLog(const std::string& text, std::chrono::seconds limit = kProgramDeadline);
  // The exit status when the program ended within `limit`; a signal gives 128 + its number.
  std::optional<int> WaitForExit(std::chrono::seconds limit = kProgramDeadline);
  bool running();

  // The probe's answer now (see host/linux/view_probe.h); none while the program does not answer.
  std::optional<nlohmann::json> Views() const;
  // The probe's answer to another request (the menus, running a menu item).
  std::optional<nlohmann::json> Ask(const nlohmann::json& request) const;
  // Waits until `condition` holds for the probe's answer.
  bool WaitForViews(const std::function<bool(const nlohmann::json&)>& condition,
                    std::chrono::seconds limit = kProgramDeadline);
  // Waits until a view matches and stays in place between two answers (a menu has unfolded, a
  // popup has taken its size); the last such view in tree order, the one drawn on top.
  std::optional<ShownView> WaitForView(const ViewMatch& match, std::chrono::seconds limit = kProgramDeadline);
  // Waits until no view matches.
  bool WaitForNoView(const ViewMatch& match, std::chrono::seconds limit = kProgramDeadline);
  // Waits for the view, then clicks its middle; false when it never showed.
  bool ClickView(Display* dpy, const ViewMatch& match, int button = 1,
                 std::chrono::seconds limit = kProgramDeadline);
  // Waits until the window's module has a text field with the keyboard (the input method is
  // attached to it), obscured or not as asked.
  bool WaitForTextInput(int window = 0, std::optional<bool> obscured = std::nullopt,
                        std::chrono::seconds limit = kProgramDeadline);
  // Types `text` into the field with the keyboard, one key at a time, and after each waits until
  // the field `field` shows what was typed so far after what it showed before (as bullets when
  // obscured); false, with the field's text in `shown`, when a key did not arrive in time.
  bool TypeAndConfirm(Display* dpy, const ViewMatch& field, const std::string& text,
                      std::chrono::seconds limit = kProgramDeadline, std::string* shown = nullptr);
  // Presses the key `count` times, each time waiting until the field shows one character fewer.
  bool EraseAndConfirm(Display* dpy, const ViewMatch& field, int count,
                       std::chrono::seconds limit = kProgramDeadline);

  // Where the probe listens (VELLORA_VIEW_PROBE, set for every run).
  const std::string& probePath() const { return _probePath; }

private:
  std::optional<std::string> FieldText(const ViewMatch& field) const;
  bool WaitForFieldText(const ViewMatch& field, std::size_t characters, std::chrono::seconds limit);

  pid_t _pid = -1;
  std::string _logPath;
  std::string _probePath;
  std::optional<int> _status;
};

// A view that `match` finds in the probe's answer now, without waiting.
std::optional<ShownView> ShownNow(const ProgramRun& run, const ViewMatch& match);
// Every view that `match` finds in the probe's answer now, in tree order.
std::vector<ShownView> ViewsNow(const ProgramRun& run, const ViewMatch& match);

}  // namespace gui::testing
