#include "host/linux/tests/support/program_fixture.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>

#include "host/linux/tests/support/program_run.h"

namespace gui::testing {

void ProgramFixture::SetUp() {
  xvfb = std::make_unique<ui::testing::XvfbServer>(1280, 1024);
  if (xvfb->display().empty()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "no X server: " << xvfb->error();
    GTEST_SKIP() << "no X server: " << xvfb->error();
  }
  dpy = XOpenDisplay(xvfb->display().c_str());
  ASSERT_NE(dpy, nullptr);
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
