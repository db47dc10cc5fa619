/*
 * Checks where a popup card lands, how it unfolds and what happens to the click that closes it.
 * The placement test feeds plain rectangles to popupPosition. The fixture tests open a real popup
 * from the first of two buttons and drive time by hand, since both the unfolding and the passing
 * on of a click depend on the clock. The build context that SetUp records is the anchor for these
 * popups, so the page must be built first.
 */
#include "app/controls/my_popup.h"

#include <gtest/gtest.h>

#include "app/tests/controls/controls_fixture.h"
#include "app/theme/my_theme_manager.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using ui::Offset;
using ui::Rect;
using ui::Size;

TEST(PopupPlacement, CentredBelowTheAnchorInsideTheWindow) {
  const Size space{800, 600};
  struct Case {
    std::string what;
    Rect anchor;
    Size child;
    Offset at;
  };
  // The card is centred under the anchor, 320 - 60 = 260, and starts 1 below it, 120 + 1 = 121.
  // The left limit is 4 and the right limit is 800 - width - 8. A 796 wide child makes the right
  // limit -4, and that limit is applied last. Vertically, a card that ends exactly at the window's
  // bottom still fits: 499 + 20 + 1 + 80 = 600. From an anchor at 560 it would end at 661, so it
  // goes above.
  const Case cases[] = {
      {"centred 1 below", Rect::fromLTWH(300, 100, 40, 20), {120, 80}, {260, 121}},
      {"at the left edge", Rect::fromLTWH(0, 100, 40, 20), {120, 80}, {4, 121}},
      {"at the right edge", Rect::fromLTWH(770, 100, 30, 20), {120, 80}, {800 - 120 - 8, 121}},
      {"wider than the window: the right limit wins", Rect::fromLTWH(10, 100, 30, 20), {796, 80}, {-4, 121}},
      {"near the bottom: above, 1 over the anchor", Rect::fromLTWH(300, 560, 40, 20), {120, 80}, {260, 560 - 80 - 1}},
      {"just fitting below", Rect::fromLTWH(300, 499, 40, 20), {120, 80}, {260, 520}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(popupPosition(space, c.anchor, c.child), c.at);
  }
  EXPECT_EQ(toString(UIPopupPositionAlignment::bottomCenter), "UIPopupPositionAlignment.bottomCenter");
}

const ui::Key kOpener = ui::ValueKey(std::string("opener"));
const ui::Key kNeighbour = ui::ValueKey(std::string("neighbour"));
const ui::Key kPad = ui::ValueKey(std::string("pad"));

// A bar of two buttons at the top left: the first opens a popup, the second counts its clicks.
class MyPopupTest : public testing::RoutesTest {
protected:
  void SetUp() override {
    showPage([this](ui::BuildContext&) {
      // The Builder below takes its own copy of this lambda, because it may run after the page
      // builder has returned and the local is gone.
      auto button = [](ui::Key key, std::function<void()> onTap) {
        return ui::GestureDetector({.onTap = std::move(onTap),
                                    .behavior = ui::HitTestBehavior::opaque,
                                    .child = ui::SizedBox({.width = 40, .height = 40}),
                                    .key = key});
      };
      return ui::Align({.alignment = ui::Alignment::topLeft(),
                        .child = ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                                          .children = {ui::Builder({.builder = [this, button](ui::BuildContext& at) {
                                                         opener = &at;
                                                         // The opener's own tap does nothing: tests call
                                                         // MyPopup::popup themselves, so a stray click on it
                                                         // cannot open a second popup.
                                                         return button(kOpener, [] {});
                                                       }}),
                                                       button(kNeighbour, [this] { ++neighbourClicks; })}})});
    });
  }
  ui::Future<void> open(std::optional<Rect> capture) {
    // The odd width of 101 is deliberate: it is not a multiple of 8, so the rounding up to 104
    // shows.
    ui::Future<void> closed = MyPopup::popup(
        [](ui::BuildContext&) { return ui::SizedBox({.width = 101, .height = 60, .child = ui::Text("pad"), .key = kPad}); },
        *opener, "colors", capture);
    t.pumpAndSettle();
    return closed;
  }

  ui::BuildContext* opener = nullptr;
  int neighbourClicks = 0;
  // Covers both 40 wide buttons, so (60, 20) falls on the neighbour inside it and (400, 400) falls
  // outside.
  const Rect bar = Rect::fromLTWH(0, 0, 80, 40);
};

TEST_F(MyPopupTest, ItUnfoldsBelowItsAnchorOnTheOverlayThemeAndClosesOnAClickOutside) {
  ui::Future<void> closed = MyPopup::popup(
      [](ui::BuildContext&) { return ui::SizedBox({.width = 101, .height = 60, .key = kPad}); }, *opener, "colors");
  t.pump();
  t.pump(40ms);  // a fifth of the way: the card is still unfolding
  EXPECT_EQ(topRouteName(), "popup/colors");
  EXPECT_EQ(t.getSize(ui::find::byKey(kPad)), Size(104, 60)) << "its content is laid out whole inside the unfolding card";
  const ui::Color card = MyThemeManager::overlay().primaryColor;
  // The settled card reaches from y = 41 to 101 and starts at x = 4, so (8, 95) lies near its
  // lower left corner. Early in the unfolding that point must still show the page behind, within a
  // tolerance of 8, and later exactly the card's colour.
  EXPECT_TRUE(testing::near(t.renderImage().pixel(8, 95), ui::Color(0xFFFAFAFA), 8)) << "the card's lower corners are not out yet";
  t.pumpAndSettle();
  EXPECT_EQ(t.renderImage().pixel(8, 95), card);
  const Rect pad = t.getRect(ui::find::byKey(kPad));
  EXPECT_EQ(pad.size(), Size(104, 60)) << "width rounded up to a multiple of 8";
  EXPECT_EQ(pad.top, 41);
  EXPECT_EQ(pad.left, 4) << "kept 4 from the left edge";
  EXPECT_FALSE(closed.isCompleted());
  t.tap(ui::find::byKey(kPad));
  t.pumpAndSettle();
  EXPECT_FALSE(closed.isCompleted()) << "a click on the popup keeps it";
  t.tapAt({400, 400});
  t.pumpAndSettle();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_FALSE(t.any(ui::find::byKey(kPad)));
}

TEST_F(MyPopupTest, AClickOnANeighbourClosesACapturingPopupAndReachesTheNeighbour50msLater) {
  struct Case {
    std::string what;
    std::optional<Rect> capture;
    Offset click;
    int neighbourClicks;
  };
  const Case cases[] = {
      {"on the neighbour", bar, {60, 20}, 1},
      {"elsewhere", bar, {400, 400}, 0},
      {"without capture", std::nullopt, {60, 20}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    neighbourClicks = 0;
    ui::Future<void> closed = open(c.capture);
    // The barrier swallows the click and closes the popup. With a capture rectangle around the
    // click, it is passed on after 50 ms: nothing has arrived at 40 ms, and it has by 60. Without
    // one, or outside it, the click just closes the popup.
    t.tapAt(c.click);
    t.pump();
    t.pump(40ms);
    EXPECT_EQ(neighbourClicks, 0) << "the barrier took the click";
    t.pump(20ms);
    t.pumpAndSettle();
    EXPECT_TRUE(closed.isCompleted());
    EXPECT_EQ(neighbourClicks, c.neighbourClicks);
  }
  // Nothing stays recorded: a later click reaches the neighbour once.
  t.tapAt({60, 20});
  t.pumpAndSettle();
  EXPECT_EQ(neighbourClicks, 1);
}

}  // namespace
}  // namespace vellora
