#include "host/linux/tests/support/program_fixture.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/linux/tests/support/program_run.h"

namespace gui::testing {
namespace {

// Xlib's own handler ends the process, and with it every later test of the run, when a window the
// test names has just gone (a popup closing, a window remade): report it and let the test's own
// assertions decide.
int ReportXError(Display* dpy, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(dpy, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error ignored: %s (request %d, resource 0x%lx)\n", text, error->request_code,
               error->resourceid);
  return 0;
}

}  // namespace

void ProgramFixture::SetUp() {
  xvfb = std::make_unique<ui::testing::XvfbServer>(1280, 1024);
  if (xvfb->display().empty()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "no X server: " << xvfb->error();
    GTEST_SKIP() << "no X server: " << xvfb->error();
  }
  dpy = XOpenDisplay(xvfb->display().c_str());
  ASSERT_NE(dpy, nullptr);
  XSetErrorHandler(ReportXError);
  XAutoRepeatOff(dpy);
  home = std::filesystem::temp_directory_path() / ("vellora-" + _name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "config");
  environment = ProgramEnvironment(xvfb->display(), home.string());
}

void ProgramFixture::TearDown() {
  if (dpy != nullptr) XCloseDisplay(dpy);
  if (!home.empty()) std::filesystem::remove_all(home);
}

}  // namespace gui::testing
