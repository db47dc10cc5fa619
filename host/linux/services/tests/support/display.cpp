/*
 * Provides the test program's main and the display its GTK tests run on. main first diverts the
 * "--offer" mode, then points the desktop folders at a temporary home, starts Xvfb if DISPLAY is
 * unset or empty, and initialises GTK before running the tests. Whether that worked is kept in a
 * flag that REQUIRE_DISPLAY checks through HaveDisplay. SpinUntil lets tests wait for events that
 * arrive on the main loop.
 */
#include "host/linux/services/tests/support/display.h"

#include "host/linux/services/tests/support/clipboard_owner.h"

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace gui::testing {
namespace {

bool g_haveDisplay = false;
pid_t g_xvfb = -1;

// Starts Xvfb on a free display number; the number it picked, or "" when it could not start.
std::string StartXvfb() {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  const pid_t pid = ::fork();
  if (pid < 0) return "";
  if (pid == 0) {
    ::close(fds[0]);
    // Xvfb writes the number it picked to this inherited descriptor.
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  g_xvfb = pid;
  // Reads up to the newline, so "7\n" gives "7" and later DISPLAY ":7". The parent's write end is
  // closed by now, so if Xvfb cannot start the read ends and the number stays empty.
  std::string number;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  return number;
}

void StopXvfb() {
  if (g_xvfb <= 0) return;
  ::kill(g_xvfb, SIGTERM);
  ::waitpid(g_xvfb, nullptr, 0);
  g_xvfb = -1;
}

}  // namespace

bool HaveDisplay() { return g_haveDisplay; }

bool SpinUntil(const std::function<bool()>& done, int limit_ms) {
  bool late = false;
  // Iterations block until something happens, so the timer also serves to wake the loop at the
  // limit.
  const guint timer = g_timeout_add(static_cast<guint>(limit_ms), [](gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
  }, &late);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  // A timer that fired has removed itself. One still pending must go, as it points at a local
  // variable.
  if (!late) g_source_remove(timer);
  // Evaluated once more, so `done` must bear repeated calls; a condition met right at the limit
  // still counts.
  return done();
}

}  // namespace gui::testing

int main(int argc, char** argv) {
  // Comes before any setup, so the helper keeps the environment and display it inherits from the
  // test that started it.
  if (argc >= 2 && std::string(argv[1]) == "--offer") return gui::testing::RunClipboardOwner(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Private desktop state: nothing of the user's is read or changed.
  char base[] = "/tmp/vellora-services-XXXXXX";
  const std::string home = ::mkdtemp(base) != nullptr ? base : "/tmp";
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    // The variable's name doubles as the folder's name, for example <home>/XDG_STATE_HOME.
    const std::string dir = home + "/" + var;
    g_mkdir_with_parents(dir.c_str(), 0700);
    ::setenv(var, dir.c_str(), 1);
  }
  ::setenv("GTK_A11Y", "none", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  // Drawing through OpenGL on a software rasteriser costs seconds per window.
  ::setenv("GDK_DEBUG", "gl-disable", 1);
  ::setenv("GSK_RENDERER", "cairo", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    const std::string number = gui::testing::StartXvfb();
    if (!number.empty()) ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  g_set_application_name("vellora-services-tests");
  // GTK reads the environment when it initialises, so all the variables above have to be set by
  // now.
  gui::testing::g_haveDisplay = gtk_init_check();
  const int result = RUN_ALL_TESTS();
  gui::testing::StopXvfb();
  gchar* command[] = {const_cast<gchar*>("rm"), const_cast<gchar*>("-rf"), const_cast<gchar*>(home.c_str()), nullptr};
  // When no private folder could be made, home is /tmp itself, which must not be deleted.
  if (home != "/tmp") g_spawn_sync(nullptr, command, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return result;
}
