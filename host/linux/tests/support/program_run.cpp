/*
 * Runs the real program as a child process and watches it from outside: its output goes to a log
 * file, and its views come as JSON over a Unix socket, the view probe. Ask makes one connection
 * per question; WaitForViews repeats it until a condition holds, and the waits for views, fields
 * and text input are conditions given to it. ShownViews turns an answer into a flat list in screen
 * coordinates, which the matchers filter and ClickAt can aim at. Input goes through XTest to the X
 * server, so its effect is seen only in a later answer.
 */
#include "host/linux/tests/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace gui::testing {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(100);

// A socket path short enough for sockaddr_un: beside the log when that is short, else in the
// temporary folder.
std::string ProbePathFor(const std::string& log_path) {
  // Tells apart several runs started by one test process, which share the process id in the name.
  static std::atomic<int> runs{0};
  const std::string beside = log_path + ".views";
  // sun_path holds 108 bytes on Linux, so a path of up to 106 bytes stays beside the log and a
  // longer one moves to the temporary folder.
  if (beside.size() < sizeof(sockaddr_un::sun_path) - 1) return beside;
  return (std::filesystem::temp_directory_path() /
          ("vellora-views-" + std::to_string(getpid()) + "-" + std::to_string(++runs)))
      .string();
}

std::size_t CodePoints(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

constexpr const char* kBullet = "\u2022";

// Steps by the bullet's three UTF-8 bytes, so a cut-off bullet at the end does not match. Empty
// text answers true; a caller that needs at least one bullet checks that itself.
bool AllBullets(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += std::strlen(kBullet)) {
    if (text.compare(at, std::strlen(kBullet), kBullet) != 0) return false;
  }
  return true;
}

// Walks the tree parents first, so a later match in `out` is a descendant or a later sibling's
// view. `bounds` is the root's rectangle in the same unscaled units: a view wholly outside it, or
// only touching its edge, is left out, yet its children are still tried. With origin 100 and scale
// 2, a left of 10 and a width of 40 become x 120 and width 80.
void AddViews(const nlohmann::json& node, int window, double origin_x, double origin_y, double scale,
              const nlohmann::json& bounds, std::vector<ShownView>& out) {
  // value() throws on JSON that is not an object, so this check has to come before it.
  if (!node.is_object()) return;
  const nlohmann::json& rect = node.value("rect", nlohmann::json());
  if (rect.is_array() && rect.size() == 4) {
    const double left = rect[0], top = rect[1], width = rect[2], height = rect[3];
    bool inside = true;
    if (bounds.is_array() && bounds.size() == 4) {
      const double bounds_left = bounds[0], bounds_top = bounds[1], bounds_width = bounds[2], bounds_height = bounds[3];
      inside = left < bounds_left + bounds_width && left + width > bounds_left && top < bounds_top + bounds_height &&
               top + height > bounds_top;
    }
    if (inside) {
      out.push_back({node.value("type", ""), node.value("text", ""), origin_x + left * scale, origin_y + top * scale,
                     width * scale, height * scale, window});
    }
  }
  for (const auto& child : node.value("children", nlohmann::json::array()))
    AddViews(child, window, origin_x, origin_y, scale, bounds, out);
}

}  // namespace

// The program's own views carry a window index from 0 up; the host's carry -1. The sign keeps a
// host label with the same text from matching.
ViewMatch ViewWithText(const std::string& text) {
  return [text](const ShownView& view) { return view.window >= 0 && view.text == text; };
}

ViewMatch ViewOfType(const std::string& type) {
  return [type](const ShownView& view) { return view.window >= 0 && view.type == type; };
}

ViewMatch HostLabel(const std::string& text) {
  return [text](const ShownView& view) { return view.window < 0 && view.text == text; };
}

ViewMatch HostField() {
  return [](const ShownView& view) { return view.window < 0 && view.type == "GtkText"; };
}

// Edges may coincide, so `outer` lies inside itself and is found too when `match` accepts it. Both
// are captured by value and may go out of scope before the matcher is used.
ViewMatch ViewInside(const ShownView& outer, ViewMatch match) {
  return [outer, match = std::move(match)](const ShownView& view) {
    return view.window == outer.window && view.x >= outer.x && view.y >= outer.y &&
           view.x + view.width <= outer.x + outer.width && view.y + view.height <= outer.y + outer.height && match(view);
  };
}

std::vector<ShownView> ShownViews(const nlohmann::json& answer) {
  std::vector<ShownView> views;
  for (const auto& window : answer.value("windows", nlohmann::json::array())) {
    const nlohmann::json& origin = window.value("origin", nlohmann::json());
    const nlohmann::json& tree = window.value("views", nlohmann::json());
    // A window without a place on the screen or without a view tree adds nothing, as its views
    // could not be clicked.
    if (!origin.is_array() || !tree.is_object()) continue;
    AddViews(tree, window.value("index", 0), origin[0], origin[1], window.value("scale", 1.0),
             tree.value("rect", nlohmann::json()), views);
  }
  for (const auto& label : answer.value("host", nlohmann::json::array())) {
    const nlohmann::json& rect = label["rect"];
    // Host rectangles are taken as they are, without origin or scale. The -1 is what HostLabel and
    // HostField look for.
    views.push_back({label.value("type", ""), label.value("text", ""), rect[0], rect[1], rect[2], rect[3], -1});
  }
  return views;
}

void ClickAt(Display* dpy, double x, double y, int button) {
  // Screen -1 means the one the pointer is on. Fractions are cut off: 120.7 becomes 120.
  XTestFakeMotionEvent(dpy, -1, static_cast<int>(x), static_cast<int>(y), CurrentTime);
  XFlush(dpy);
  // A hand rests a moment on the place and on the button: the program sees a hover, then a click.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, CurrentTime);
  XFlush(dpy);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, CurrentTime);
  XFlush(dpy);
}

// Presses in the given order and releases in reverse, so a modifier stays down around its key:
// Shift down, A down, A up, Shift up.
void PressKeys(Display* dpy, std::initializer_list<unsigned long> keysyms) {
  std::vector<KeyCode> codes;
  for (unsigned long key : keysyms) codes.push_back(XKeysymToKeycode(dpy, key));
  for (KeyCode code : codes) {
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XFlush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
  XFlush(dpy);
}

void TypeCharacter(Display* dpy, char c) {
  // For printable Latin-1 characters the keysym equals the character code. Going through unsigned
  // char keeps a byte above 0x7F from becoming a huge value by sign extension.
  const KeySym keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  // The key's first level is the character without Shift.
  int per_code = 0;
  KeySym* levels = XGetKeyboardMapping(dpy, code, 1, &per_code);
  // For 'A' the key's levels are 'a' and 'A', so the second one matches and Shift is needed; for
  // 'a' the first matches and the key is pressed alone.
  const bool shifted = levels != nullptr && per_code > 1 && levels[0] != keysym && levels[1] == keysym;
  if (levels != nullptr) XFree(levels);
  if (shifted) PressKeys(dpy, {XK_Shift_L, keysym});
  else PressKeys(dpy, {keysym});
}

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment, const std::string& log_path)
    : _logPath(log_path), _probePath(ProbePathFor(log_path)) {
  // Later entries win: this default path, then the test's own environment, then the `environment`
  // argument.
  std::map<std::string, std::string> merged = {{"VELLORA_VIEW_PROBE", _probePath}};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    // Splits at the first '=', so "A=b=c" gives the value "b=c".
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [key, value] : environment) merged[key] = value;
  // Read back because either environment may have replaced the path. An empty one turns the probe
  // off, and Ask then answers nothing.
  _probePath = merged["VELLORA_VIEW_PROBE"];
  std::vector<std::string> env_texts;
  for (const auto& [key, value] : merged) env_texts.push_back(key + "=" + value);
  std::vector<char*> env;
  // Pointers are taken only after `env_texts` is complete, since its growth would move the
  // strings. All this is built before fork: in the child, allocating could block on a lock another
  // thread held at that moment.
  for (std::string& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_texts = {program};
  arg_texts.insert(arg_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : arg_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  _pid = fork();
  if (_pid == 0) {
    // Stays in force across execve, so the program does not outlive a test process that crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execve(program.c_str(), argv.data(), env.data());
    // Reached only when execve fails. _exit skips the exit handlers copied from the test process,
    // and running() then records status 127.
    _exit(127);
  }
}

ProgramRun::~ProgramRun() {
  // Once `_status` is set the child has been reaped and its pid may belong to another process, so
  // it must not be signalled.
  if (_pid > 0 && !_status) {
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
  }
}

std::string ProgramRun::Log() const {
  std::ifstream in(_logPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ProgramRun::running() {
  if (_status) return false;
  int status = 0;
  if (waitpid(_pid, &status, WNOHANG) == _pid) {
    // A child can be reaped only once, so the result is kept for later calls. An exit with 3 gives
    // 3; an end by signal 11 gives 128 + 11 = 139.
    _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

bool ProgramRun::WaitForLog(const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Log().find(text) != std::string::npos) return true;
    // The program may have written the text and ended after the read above, so the log is read
    // once more.
    if (!running()) return Log().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Answers nothing when the program still runs at the limit; the status is the one running()
// stored.
std::optional<int> ProgramRun::WaitForExit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return _status;
}

// Sends one request, then reads until the program closes its side. An empty request sends no bytes
// at all. A failed connection, as when the program is not listening yet, leaves `text` empty; that
// does not parse, so the answer is nothing and callers can simply try again.
std::optional<nlohmann::json> ProgramRun::Ask(const nlohmann::json& request) const {
  if (_probePath.empty()) return std::nullopt;
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and the last byte is not written, so the path stays null-terminated.
  std::strncpy(address.sun_path, _probePath.c_str(), sizeof(address.sun_path) - 1);
  std::string text;
  if (connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const std::string asked = request.empty() ? "" : request.dump();
    bool sent = true;
    for (std::size_t at = 0; sent && at < asked.size();) {
      // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the program into an error instead of a SIGPIPE that would end the test process.
      const ssize_t wrote = send(socket_fd, asked.data() + at, asked.size() - at, MSG_NOSIGNAL);
      sent = wrote > 0;
      if (sent) at += static_cast<std::size_t>(wrote);
    }
    // The program answers once the request has ended.
    shutdown(socket_fd, SHUT_WR);
    // The program answers between its frames; a stalled answer counts as none.
    timeval limit{.tv_sec = 30, .tv_usec = 0};
    // The limit holds for a single read, not for the whole answer: one that keeps arriving may
    // take longer.
    setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    char buffer[65536];
    for (ssize_t got; sent && (got = read(socket_fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  }
  close(socket_fd);
  // The last argument turns exceptions off: incomplete text gives a discarded value, checked next.
  nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  return answer;
}

std::optional<nlohmann::json> ProgramRun::Views() const { return Ask(nlohmann::json::object()); }

// While the program runs, the condition is tried at least once, even with a limit of zero. The
// pause is cut to the time left, and a program that has ended answers false without asking.
bool ProgramRun::WaitForViews(const std::function<bool(const nlohmann::json&)>& condition, std::chrono::seconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  while (running()) {
    if (const auto answer = Views(); answer && condition(*answer)) return true;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(left, kPoll));
  }
  return false;
}

// Waits until the match is the same in two answers running, so that a click does not aim at a view
// still moving: with x at 300, 340, 360 and 360, the fourth answer settles it. An answer without a
// match starts the comparison again. Of several matches the last in the list counts.
std::optional<ShownView> ProgramRun::WaitForView(const ViewMatch& match, std::chrono::seconds limit) {
  std::optional<ShownView> last;
  std::optional<ShownView> found;
  WaitForViews(
      [&](const nlohmann::json& answer) {
        std::optional<ShownView> now;
        for (const ShownView& view : ShownViews(answer))
          if (match(view)) now = view;
        const bool settled = now && last && *now == *last;
        last = now;
        if (settled) found = now;
        return settled;
      },
      limit);
  return found;
}

// Needs an answer that lacks the view: a probe that stays silent, or a program that has ended,
// gives false and not "gone".
bool ProgramRun::WaitForNoView(const ViewMatch& match, std::chrono::seconds limit) {
  return WaitForViews(
      [&](const nlohmann::json& answer) {
        const std::vector<ShownView> views = ShownViews(answer);
        return std::none_of(views.begin(), views.end(), match);
      },
      limit);
}

bool ProgramRun::ClickView(Display* dpy, const ViewMatch& match, int button, std::chrono::seconds limit) {
  const std::optional<ShownView> view = WaitForView(match, limit);
  if (!view) return false;
  ClickAt(dpy, view->centerX(), view->centerY(), button);
  return true;
}

// The window with the given index decides. Without a value for `obscured`, either kind of active
// input will do.
bool ProgramRun::WaitForTextInput(int window, std::optional<bool> obscured, std::chrono::seconds limit) {
  return WaitForViews(
      [&](const nlohmann::json& answer) {
        for (const auto& entry : answer.value("windows", nlohmann::json::array())) {
          if (entry.value("index", -1) != window) continue;
          const nlohmann::json& input = entry.value("textInput", nlohmann::json::object());
          return input.value("active", false) && (!obscured || input.value("obscured", false) == *obscured);
        }
        return false;
      },
      limit);
}

// Asks once and does not wait; an empty list can also mean that the probe gave no answer.
std::vector<ShownView> ViewsNow(const ProgramRun& run, const ViewMatch& match) {
  std::vector<ShownView> found;
  if (const auto answer = run.Views())
    for (const ShownView& view : ShownViews(*answer))
      if (match(view)) found.push_back(view);
  return found;
}

std::optional<ShownView> ShownNow(const ProgramRun& run, const ViewMatch& match) {
  const std::vector<ShownView> found = ViewsNow(run, match);
  if (found.empty()) return std::nullopt;
  // The last match, the same choice WaitForView makes, but not checked for having settled.
  return found.back();
}

// Nothing means no answer or no such field; a field shown without text gives an empty string.
std::optional<std::string> ProgramRun::FieldText(const ViewMatch& field) const {
  const std::optional<nlohmann::json> answer = Views();
  if (!answer) return std::nullopt;
  std::optional<std::string> text;
  for (const ShownView& view : ShownViews(*answer))
    if (field(view)) text = view.text;
  return text;
}

bool ProgramRun::WaitForFieldText(const ViewMatch& field, std::size_t characters, std::chrono::seconds limit) {
  return WaitForViews(
      [&](const nlohmann::json& answer) {
        std::optional<std::string> text;
        for (const ShownView& view : ShownViews(answer))
          if (field(view)) text = view.text;
        // Counted in code points because an obscured field shows three-byte bullets: three typed
        // characters are 9 bytes there but count as 3.
        return text && CodePoints(*text) == characters;
      },
      limit);
}

// Types one character at a time and waits for each to show before the next, so a lost key is
// noticed where it happens. The field must have the keyboard, with the caret at its end, because
// each character is expected after the text already there: "ab" and a typed 'c' must show "abc" or
// three bullets. `limit` holds for each character anew.
bool ProgramRun::TypeAndConfirm(Display* dpy, const ViewMatch& field, const std::string& text, std::chrono::seconds limit,
                                std::string* shown) {
  const std::optional<std::string> before = FieldText(field);
  if (!before) return false;
  std::string expected = *before;
  for (char c : text) {
    TypeCharacter(dpy, c);
    expected += c;
    const bool arrived = WaitForViews(
        [&](const nlohmann::json& answer) {
          std::optional<std::string> now;
          for (const ShownView& view : ShownViews(answer))
            if (field(view)) now = view.text;
          if (!now) return false;
          // Updated with each answer that has the field, so after a failure it holds the text last
          // seen.
          if (shown != nullptr) *shown = *now;
          // An obscured field shows a bullet for each character.
          return *now == expected || (!now->empty() && AllBullets(*now) && CodePoints(*now) == CodePoints(expected));
        },
        limit);
    if (!arrived) return false;
  }
  return true;
}

// Asked for more characters than the field shows, it fails before pressing a key. Erasing 2 from
// "abcd" waits for 3 characters, then for 2, each with its own `limit`.
bool ProgramRun::EraseAndConfirm(Display* dpy, const ViewMatch& field, int count, std::chrono::seconds limit) {
  const std::optional<std::string> before = FieldText(field);
  if (!before || CodePoints(*before) < static_cast<std::size_t>(count)) return false;
  for (int i = 1; i <= count; ++i) {
    PressKeys(dpy, {XK_BackSpace});
    if (!WaitForFieldText(field, CodePoints(*before) - static_cast<std::size_t>(i), limit)) return false;
  }
  return true;
}

// Ties the program to the test's X server and home: GTK is held to X11 and the Wayland display
// emptied, so it does not open on the desktop of whoever runs the test. The bus address and the
// XDG folders point below `home`, away from the user's session bus and settings. ProgramRun lets
// these entries override the inherited ones.
std::map<std::string, std::string> ProgramEnvironment(const std::string& display, const std::string& home) {
  // getenv gives null for an unset variable, which must not reach the std::string in the map.
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {
      {"DISPLAY", display},
      {"GDK_BACKEND", "x11"},
      {"GSK_RENDERER", "cairo"},
      {"GTK_A11Y", "none"},
      {"NO_AT_BRIDGE", "1"},
      {"WAYLAND_DISPLAY", ""},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus"},
      {"XDG_CONFIG_HOME", home + "/config"},
      {"XDG_STATE_HOME", home + "/state"},
      {"XDG_CACHE_HOME", home + "/cache"},
      {"XDG_DATA_HOME", home + "/data"},
      {"HOME", home},
      {"ASAN_OPTIONS", asan ? asan : ""},
  };
}

}  // namespace gui::testing
