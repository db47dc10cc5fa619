// The sidebar in the program on a private X server: the title bar opens it on its thumbnails,
// which load their pictures, follow the page the document view shows and move the view to a
// tapped page; its dragged width, its tab and its being open come back at the next start. The
// program says which page its frames show when VELLORA_LOG_VIEW=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "pdf_factory.h"
#include "toolkit/tests/engine/support/xvfb_server.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::ProgramRun;
using testing::ProgramWindow;
using testing::ShownView;
using testing::ViewOfType;

constexpr int kPages = 40;

struct Shown {
  double y = 0;
  int page = -1;  // 0-based
};

// Where the program's frames last showed the document and the page they showed most of, from its log.
std::optional<Shown> LastShown(const std::string& log) {
  static const std::regex line(R"(\[view\] y=(\S+) page=(\d+) )");
  std::optional<Shown> last;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    last = Shown{std::stod((*it)[1]), std::stoi((*it)[2])};
  return last;
}

int LastShownPage(const std::string& log) {
  const std::optional<Shown> shown = LastShown(log);
  return shown ? shown->page : -1;
}

std::vector<ShownView> Views(const ProgramRun& run) {
  const std::optional<nlohmann::json> answer = run.Views();
  return answer ? testing::ShownViews(*answer) : std::vector<ShownView>{};
}

bool Contains(const ShownView& outer, const ShownView& inner) {
  return inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5 && inner.x + inner.width <= outer.x + outer.width + 0.5 &&
         inner.y + inner.height <= outer.y + outer.height + 0.5;
}

// The sidebar's divider: the leftmost one (the find pad has its own on the right).
std::optional<ShownView> SidebarDivider(const std::vector<ShownView>& views) {
  std::optional<ShownView> found;
  for (const ShownView& view : views)
    if (view.type == "DraggableVerticalDivider" && (!found || view.x < found->x)) found = view;
  return found;
}

// One thumbnail of the sidebar's list as shown: its tile and the page number on its badge.
struct ShownThumb {
  ShownView tile;
  ShownView badge;
};

// The thumbnails the list shows, top to bottom: those whose page number shows, or with `wholly`
// those lying wholly within the list.
std::vector<ShownThumb> ThumbsInView(const std::vector<ShownView>& views, bool wholly = false) {
  std::vector<ShownThumb> thumbs;
  const std::optional<ShownView> divider = SidebarDivider(views);
  if (!divider) return thumbs;
  // The panel shown is the one just left of the divider; the others lie further left, slid away.
  const auto list = std::find_if(views.begin(), views.end(), [&](const ShownView& view) {
    return view.type == "ScrollablePositionedList" && std::abs(view.x + view.width - divider->x) < 2;
  });
  if (list == views.end()) return thumbs;
  for (const ShownView& tile : views) {
    if (tile.type != "Thumbnail" || (wholly && !Contains(*list, tile))) continue;
    for (const ShownView& badge : views) {
      if (Contains(tile, badge) && Contains(*list, badge) && !badge.text.empty() &&
          std::all_of(badge.text.begin(), badge.text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        thumbs.push_back({tile, badge});
        break;
      }
    }
  }
  std::sort(thumbs.begin(), thumbs.end(), [](const ShownThumb& a, const ShownThumb& b) { return a.tile.y < b.tile.y; });
  return thumbs;
}

std::optional<ShownThumb> ThumbOfPage(const std::vector<ShownThumb>& thumbs, int number) {
  for (const ShownThumb& thumb : thumbs)
    if (thumb.badge.text == std::to_string(number)) return thumb;
  return std::nullopt;
}

// The selected thumbnail's badge is the larger one: its number is drawn taller than the others'.
bool IsTheSelectedOne(const std::vector<ShownThumb>& thumbs, const ShownThumb& thumb) {
  if (thumbs.size() < 2) return false;
  return std::all_of(thumbs.begin(), thumbs.end(), [&](const ShownThumb& other) {
    return other.badge.text == thumb.badge.text || other.badge.height < thumb.badge.height;
  });
}

enum class PixelKind { coloured, red, dark };

// Pixels of a screen box that show a colour rather than a grey, a clear red (the square on every
// test page) or a dark shade.
std::size_t ColouredPixels(Display* dpy, const ProgramWindow& window, const ShownView& box,
                           PixelKind kind = PixelKind::coloured) {
  const int left = std::max(0, static_cast<int>(box.x) - window.x), top = std::max(0, static_cast<int>(box.y) - window.y);
  const int width = std::min(static_cast<int>(box.width), static_cast<int>(window.width) - left);
  const int height = std::min(static_cast<int>(box.height), static_cast<int>(window.height) - top);
  if (width <= 0 || height <= 0) return 0;
  XImage* shot = XGetImage(dpy, window.id, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (shot == nullptr) return 0;
  std::size_t coloured = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(shot, x, y);
      const int r = static_cast<int>((p >> 16) & 0xff), g = static_cast<int>((p >> 8) & 0xff), b = static_cast<int>(p & 0xff);
      switch (kind) {
        case PixelKind::coloured: coloured += std::max({r, g, b}) - std::min({r, g, b}) > 60; break;
        case PixelKind::red: coloured += r > 140 && g < 90 && b < 90; break;
        case PixelKind::dark: coloured += std::max({r, g, b}) < 200; break;
      }
    }
  }
  XDestroyImage(shot);
  return coloured;
}

nlohmann::json SavedSidebar(const fs::path& config) {
  std::ifstream in(config / "vellora" / "settings.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json settings = nlohmann::json::parse(text.str(), nullptr, false);
  if (!settings.is_object() || !settings.contains("lastWindows")) return nullptr;
  const nlohmann::json& tabs = settings["lastWindows"][0]["vesk"]["tabs"];
  if (!tabs.is_array() || tabs.size() != 1) return nullptr;
  return tabs[0].value("sidebar", nlohmann::json());
}

void CloseAndWaitForTheEnd(Display* dpy, ProgramRun& run, const ProgramWindow& window) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window.id;
  close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window.id, False, NoEventMask, &close);
  XFlush(dpy);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end with its window\n" << run.Log();
  EXPECT_EQ(*status, 0) << run.Log();
}

// The sidebar's three tab buttons, left to right: the wide icon buttons side by side left of the
// divider, below the title bar.
std::vector<ShownView> TabButtons(const std::vector<ShownView>& views, double titleBarBottom) {
  const std::optional<ShownView> divider = SidebarDivider(views);
  if (!divider) return {};
  std::map<long, std::vector<ShownView>> rows;
  for (const ShownView& view : views) {
    if (view.type == "MyIconButton" && view.x + view.width <= divider->x + 0.5 && view.y >= titleBarBottom &&
        view.width > 2 * view.height)
      rows[std::lround(view.y)].push_back(view);
  }
  for (auto& [y, buttons] : rows) {
    if (buttons.size() != 3) continue;
    std::sort(buttons.begin(), buttons.end(), [](const ShownView& a, const ShownView& b) { return a.x < b.x; });
    return buttons;
  }
  return {};
}

// The active tab's button is raised on the selection colour (grey while the sidebar has no
// focus); the others lie flat on the light bar, only their small icons dark.
bool AnnotationsTabIsActive(Display* dpy, const ProgramWindow& window, const std::vector<ShownView>& buttons) {
  std::vector<std::size_t> coloured;
  for (const ShownView& button : buttons) coloured.push_back(ColouredPixels(dpy, window, button, PixelKind::dark));
  return coloured.size() == 3 && coloured[2] > 4 * std::max(coloured[0], coloured[1]);
}

class SidebarProgramTest : public testing::ProgramFixture {
protected:
  SidebarProgramTest() : ProgramFixture("sidebar") {}
  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    environment["VELLORA_LOG_VIEW"] = "1";
  }

  // Waits until the frames show the document and finds the window.
  void ShowsTheDocument(ProgramRun& run, std::optional<ProgramWindow>& window) {
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); }))
        << run.Log();
    ASSERT_TRUE(Eventually([&] { return LastShown(run.Log()).has_value(); })) << run.Log();
  }

  // Waits until the sidebar shows thumbnails whose pictures came (each page has its red square);
  // the last one in view is not the highlighted one, whose tint would count as colour.
  std::vector<ShownThumb> ThumbnailsWithPictures(ProgramRun& run, const ProgramWindow& window) {
    std::vector<ShownThumb> thumbs;
    Eventually([&] {
      thumbs = ThumbsInView(Views(run));
      return thumbs.size() >= 2 && ColouredPixels(dpy, window, thumbs.back().tile, PixelKind::red) > 20;
    });
    return thumbs;
  }
};

TEST_F(SidebarProgramTest, TheThumbnailsFollowThePageMoveTheViewAndTheSidebarComesBackAfterARestart) {
  const fs::path pdf = home / "forty pages.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(kPages));
  double draggedDividerX = 0;
  {
    ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "sidebar.log").string());
    std::optional<ProgramWindow> window;
    ASSERT_NO_FATAL_FAILURE(ShowsTheDocument(run, window));
    ASSERT_TRUE(ThumbsInView(Views(run)).empty()) << "the sidebar shows before it was asked for";

    // The sidebar button sits in the title bar just before the view options button.
    const std::optional<ShownView> viewOptions = run.WaitForView(ViewOfType("ViewOptionsButton"));
    ASSERT_TRUE(viewOptions) << run.Log();
    std::optional<ShownView> toggle;
    for (const ShownView& view : Views(run)) {
      if (view.type == "MyIconButton" && view.x + view.width <= viewOptions->x &&
          std::abs(view.centerY() - viewOptions->centerY()) < 4 && (!toggle || view.x > toggle->x))
        toggle = view;
    }
    ASSERT_TRUE(toggle) << "no sidebar button in the title bar";
    testing::ClickAt(dpy, toggle->centerX(), toggle->centerY());
    std::vector<ShownThumb> thumbs = ThumbnailsWithPictures(run, *window);
    testing::SaveWindowPng(dpy, *window, SIDEBAR_OPEN_SCREENSHOT_PATH);
    ASSERT_GE(thumbs.size(), 2u) << "the sidebar did not open on its thumbnails\n" << run.Log();
    EXPECT_EQ(thumbs.front().badge.text, "1");
    EXPECT_GT(ColouredPixels(dpy, *window, thumbs.back().tile, PixelKind::red), 20u) << "the thumbnails have no pictures";
    EXPECT_TRUE(IsTheSelectedOne(thumbs, thumbs.front())) << "the first page's thumbnail is not highlighted";

    // The wheel over the document, ten clicks at a time (less than a page), until its frames show
    // page 12 or a later one most; the thumbnail of the page shown then is the highlighted one.
    const std::optional<ShownView> divider = SidebarDivider(Views(run));
    ASSERT_TRUE(divider) << run.Log();
    testing::MovePointerInto(dpy, *window, static_cast<int>((divider->x - window->x + window->width) / 2),
                             static_cast<int>(window->height) * 2 / 3);
    for (int turns = 0; turns < 40 && LastShownPage(run.Log()) < 11; ++turns) {
      const double y = LastShown(run.Log())->y;
      testing::WheelClicks(dpy, true, 10);
      ASSERT_TRUE(Eventually([&] { return LastShown(run.Log())->y > y; })) << "the wheel did not move the view\n"
                                                                          << run.Log();
      // The last frame of the turn: the view rests.
      std::string before;
      Eventually([&] {
        const bool resting = run.Log() == before;
        before = run.Log();
        return resting;
      });
    }
    ASSERT_GE(LastShownPage(run.Log()) + 1, 12) << run.Log();
    // The view may still glide on a little: the page is the one its latest frame shows most.
    int shown = 0;
    const bool followed = Eventually([&] {
      shown = LastShownPage(run.Log()) + 1;
      thumbs = ThumbsInView(Views(run));
      const std::optional<ShownThumb> current = ThumbOfPage(thumbs, shown);
      return current && IsTheSelectedOne(thumbs, *current);
    });
    testing::SaveWindowPng(dpy, *window, SIDEBAR_FOLLOWS_SCREENSHOT_PATH);
    ASSERT_TRUE(followed) << "page " << shown << "'s thumbnail is not in view and highlighted\n" << run.Log();

    // Page 30's thumbnail, brought into the list with the wheel, moves the view there on a tap.
    const ShownView& someTile = thumbs.front().tile;
    testing::MovePointerInto(dpy, *window, static_cast<int>(someTile.centerX()) - window->x,
                             static_cast<int>(someTile.centerY()) - window->y);
    std::optional<ShownThumb> thirty;
    for (int turns = 0; turns < 80 && !(thirty = ThumbOfPage(ThumbsInView(Views(run), true), 30)); ++turns) {
      const std::vector<ShownThumb> before = ThumbsInView(Views(run));
      // Far from page 30 a turn goes further; near it, a few clicks, well under the list's height.
      const bool near = !before.empty() && std::stoi(before.back().badge.text) >= 27;
      testing::WheelClicks(dpy, true, near ? 3 : 15);
      // One turn at a time, so that the list cannot run past the page unseen.
      Eventually(
          [&] {
            const std::vector<ShownThumb> now = ThumbsInView(Views(run));
            return now.empty() || before.empty() || now.front().badge.text != before.front().badge.text ||
                   now.front().tile.y != before.front().tile.y;
          },
          std::chrono::seconds(3));
    }
    ASSERT_TRUE(thirty) << "the wheel did not bring page 30's thumbnail into the list\n" << run.Log();
    // The list may still be moving: take the thumbnail's place once it rests.
    ASSERT_TRUE(Eventually([&] {
      const std::optional<ShownThumb> now = ThumbOfPage(ThumbsInView(Views(run), true), 30);
      const bool resting = now && now->tile == thirty->tile;
      if (now) thirty = now;
      return resting;
    })) << run.Log();
    testing::ClickAt(dpy, thirty->tile.centerX(), thirty->tile.centerY());
    const bool moved = Eventually([&] { return LastShownPage(run.Log()) == 29; });
    EXPECT_TRUE(Eventually([&] {
      thumbs = ThumbsInView(Views(run));
      const std::optional<ShownThumb> now = ThumbOfPage(thumbs, 30);
      return now && IsTheSelectedOne(thumbs, *now);
    })) << "page 30's thumbnail is not highlighted after the tap";
    testing::SaveWindowPng(dpy, *window, SIDEBAR_TAPPED_SCREENSHOT_PATH);
    ASSERT_TRUE(moved) << "the tap on page 30's thumbnail did not show page 30\n" << run.Log();

    // Dragging the divider 60 pixels to the right widens the sidebar; then the annotations tab.
    const double startX = divider->centerX(), y = divider->centerY();
    testing::DragLikeAHand(dpy, startX, y, startX + 60, y);
    std::optional<ShownView> dragged;
    const bool followedTheDrag = Eventually([&] {
      const std::optional<ShownView> now = SidebarDivider(Views(run));
      if (!now) return false;
      const bool resting = dragged && *dragged == *now;
      dragged = *now;
      return resting && std::abs(now->centerX() - (startX + 60)) <= 1.5;
    });
    ASSERT_TRUE(followedTheDrag) << "the divider did not follow the drag from " << startX << " to " << startX + 60
                                 << ": it is at " << (dragged ? dragged->centerX() : -1) << "\n"
                                 << run.Log();
    draggedDividerX = dragged->centerX();
    const double titleBarBottom = viewOptions->y + viewOptions->height;
    std::vector<ShownView> buttons;
    ASSERT_TRUE(Eventually([&] { return (buttons = TabButtons(Views(run), titleBarBottom)).size() == 3; }))
        << "the sidebar's tab bar does not show its three buttons";
    testing::ClickAt(dpy, buttons[2].centerX(), buttons[2].centerY());
    const bool switched = Eventually([&] { return AnnotationsTabIsActive(dpy, *window, buttons); });
    testing::SaveWindowPng(dpy, *window, SIDEBAR_TABS_SCREENSHOT_PATH);
    ASSERT_TRUE(switched) << "the annotations tab did not become the active one\n" << run.Log();
    CloseAndWaitForTheEnd(dpy, run, *window);
  }
  const nlohmann::json saved = SavedSidebar(home / "config");
  ASSERT_TRUE(saved.is_object()) << "the tab kept no sidebar";
  EXPECT_EQ(saved["visible"], true) << saved.dump();
  EXPECT_EQ(saved["activeTab"], "annotations") << saved.dump();
  const double width = saved.value("width", 0.0);
  EXPECT_GT(width, 220) << saved.dump();

  {
    ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "restart.log").string());
    std::optional<ProgramWindow> window;
    ASSERT_NO_FATAL_FAILURE(ShowsTheDocument(run, window));
    // Open at the dragged width, on the annotations tab: its button is the raised, coloured one.
    std::optional<ShownView> divider;
    const bool wide = Eventually([&] {
      divider = SidebarDivider(Views(run));
      return divider && std::abs(divider->centerX() - draggedDividerX) <= 1.5;
    });
    testing::SaveWindowPng(dpy, *window, SIDEBAR_RESTORED_SCREENSHOT_PATH);
    ASSERT_TRUE(wide) << "the sidebar did not come back at its width: the divider is at "
                      << (divider ? divider->centerX() : -1) << ", it was at " << draggedDividerX << "\n"
                      << run.Log();
    EXPECT_TRUE(ThumbsInView(Views(run)).empty()) << "the thumbnails show in place of the annotations tab";
    const std::optional<ShownView> viewOptions = run.WaitForView(ViewOfType("ViewOptionsButton"));
    ASSERT_TRUE(viewOptions) << run.Log();
    std::vector<ShownView> buttons;
    ASSERT_TRUE(Eventually([&] { return (buttons = TabButtons(Views(run), viewOptions->y + viewOptions->height)).size() == 3; }))
        << "the sidebar's tab bar does not show its three buttons";
    EXPECT_TRUE(Eventually([&] { return AnnotationsTabIsActive(dpy, *window, buttons); }))
        << "the annotations button is not the active one";
    CloseAndWaitForTheEnd(dpy, run, *window);
  }
  const nlohmann::json again = SavedSidebar(home / "config");
  EXPECT_EQ(again, saved) << again.dump();
}

}  // namespace
}  // namespace gui
