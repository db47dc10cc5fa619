// The program on a private X server scrolls a long document by exact steps: a mouse wheel's clicks
// (X11 buttons 4 and 5), Page Down and the Down arrow each move the view the same distance every
// time, and the view shows the page that distance leads to. The program says where its frames
// show the document when VELLORA_LOG_VIEW=1.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "orvane/src/layout.h"
#include "pdf_factory.h"
#include "toolkit/tests/engine/support/xvfb_server.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::ProgramRun;
using testing::ProgramWindow;

// The engine lays the letter pages out one below the other, each with its shadow and a gap above.
constexpr double kPageHeight = 792 * orvane::kUnitsPerPoint + orvane::kShadowTop + orvane::kShadowBottom;
using orvane::kPageGap;
constexpr int kPages = 40;
// One press of Page Down and of the Down arrow.
constexpr double kPageStep = 400, kLineStep = 40;

struct ShownView {
  double y = 0, zoom = 1, height = 0;
  int page = -1;
};

// The last place the program's frames showed, from its log.
std::optional<ShownView> LastShownView(const std::string& log) {
  static const std::regex line(R"(\[view\] y=(\S+) page=(\d+) zoom=(\S+) height=(\S+))");
  std::optional<ShownView> last;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    last = ShownView{std::stod((*it)[1]), std::stod((*it)[3]), std::stod((*it)[4]), std::stoi((*it)[2])};
  }
  return last;
}

// The page most of whose height the view shows at `y` (zoomed units), the first one on ties.
int MostVisiblePage(double y, double zoom, double height) {
  const double top = y / zoom, bottom = (y + height) / zoom;
  int best = 0;
  double bestShare = 0;
  for (int i = 0; i < kPages; ++i) {
    const double pageTop = kPageGap + i * (kPageHeight + kPageGap);
    const double share = (std::min(bottom, pageTop + kPageHeight) - std::max(top, pageTop)) / kPageHeight;
    if (share > bestShare) {
      best = i;
      bestShare = share;
    }
  }
  return best;
}

std::optional<nlohmann::json> ViewportAttribute(const fs::path& file) {
  char value[4096];
  const ssize_t length = getxattr(file.c_str(), "user.vellora.mac.viewport", value, sizeof value);
  if (length <= 0) return std::nullopt;
  return nlohmann::json::parse(std::string(value, static_cast<std::size_t>(length)), nullptr, false);
}

class ScrollProgramTest : public testing::ProgramFixture {
protected:
  ScrollProgramTest() : ProgramFixture("scroll") {}
  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    environment["VELLORA_LOG_VIEW"] = "1";
  }
};

TEST_F(ScrollProgramTest, WheelClicksPageDownsAndDownArrowsEachMoveTheViewByTheirStep) {
  const fs::path pdf = home / "forty pages.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(kPages));
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "scroll.log").string());
  std::optional<ProgramWindow> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); }))
      << run.Log();
  std::optional<ShownView> start;
  ASSERT_TRUE(Eventually([&] { return (start = LastShownView(run.Log())).has_value(); })) << run.Log();
  ASSERT_EQ(start->y, 0) << "a new document starts at its top";
  const double zoom = start->zoom, height = start->height;
  const double bottom = (kPageGap + kPages * (kPageHeight + kPageGap)) * zoom - height;

  // Waits until the frames show `y` and checks the page there; keeps the screen on failure.
  const auto expectView = [&](const char* burst, double y) {
    SCOPED_TRACE(burst);
    const bool reached = Eventually([&] {
      const auto shown = LastShownView(run.Log());
      // A frame's corner lies on the nearest whole pixel.
      return shown && std::abs(shown->y - y) <= 0.5;
    });
    const auto shown = LastShownView(run.Log());
    if (!reached || !shown || shown->page != MostVisiblePage(y, zoom, height)) {
      testing::SaveWindowPng(dpy, *window, SCROLL_FAILURE_SCREENSHOT_PATH);
    }
    ASSERT_TRUE(reached) << "expected the view at y=" << y << ", it is at " << (shown ? shown->y : -1) << "\n"
                         << run.Log();
    EXPECT_EQ(shown->page, MostVisiblePage(y, zoom, height)) << run.Log();
  };

  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  testing::MovePointerInto(dpy, *window, static_cast<int>(window->width) / 2, static_cast<int>(window->height) * 2 / 3);
  // A wheel click scrolls as far as in the desktop's own views: the view's height to the power
  // of two thirds.
  double y = std::min(10 * std::pow(height, 2.0 / 3.0), bottom);
  testing::WheelClicks(dpy, true, 10);
  expectView("10 wheel clicks", y);
  y = std::min(y + 5 * kPageStep, bottom);
  testing::KeyPresses(dpy, XK_Next, 5);
  expectView("5 Page Downs", y);
  y = std::min(y + 5 * kLineStep, bottom);
  testing::KeyPresses(dpy, XK_Down, 5);
  expectView("5 Down arrows", y);

  // The view stays there: the tab keeps that place when the window closes.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window->id;
  close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window->id, False, NoEventMask, &close);
  XFlush(dpy);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end with its window\n" << run.Log();
  const std::optional<nlohmann::json> stored = ViewportAttribute(pdf);
  ASSERT_TRUE(stored && stored->is_object()) << "the file kept no viewport";
  EXPECT_NEAR((*stored)["position"][1].get<double>(), y, 1e-6) << stored->dump();
}

}  // namespace
}  // namespace gui
