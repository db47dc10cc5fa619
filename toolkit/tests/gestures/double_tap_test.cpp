/*
 * Checks how a tap and a double-tap recogniser share the same target. Both are given every event,
 * so a single tap must wait until the double tap is ruled out, either by the timeout or by a
 * second press too far away. Virtual time is moved by hand, which makes the limits exact. The
 * callbacks write to one list, so the tests check the order of reports and also that nothing extra
 * arrives later.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/gestures/double_tap.h"
#include "toolkit/tests/support/gesture_harness.h"

namespace ui {
namespace {

using test::GestureHarness;

class DoubleTapTest : public testing::Test {
protected:
  void SetUp() override {
    tap.onTap = [this] { got.push_back("tap"); };
    doubleTap.onDoubleTap = [this] { got.push_back("double"); };
    doubleTap.onDoubleTapDown = [this](const TapDownDetails&) { got.push_back("doubleDown"); };
    // Both recognisers get the same press and so compete for it, the tap recogniser always first
    // here. The last test covers both orders.
    h.addTarget({0, 0, 300, 300}, [this](const PointerEvent& e) {
      tap.addPointer(e);
      doubleTap.addPointer(e);
    });
  }
  GestureHarness h;
  TapGestureRecognizer tap;
  DoubleTapGestureRecognizer doubleTap;
  std::vector<std::string> got;
};

TEST_F(DoubleTapTest, TwoTapsWithinTheTimeoutAreOneDoubleTapAndNoSingleTap) {
  h.tap({10, 10});
  h.advance(std::chrono::milliseconds(100));
  h.tap({12, 12});
  EXPECT_EQ(got, (std::vector<std::string>{"doubleDown", "double"}));
  // Goes well past the timeout to catch a single tap that was only delayed and not dropped.
  h.advance(std::chrono::seconds(1));
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(DoubleTapTest, ASingleTapIsReportedOnlyOnceTheTimeoutHasPassed) {
  h.tap({10, 10});
  EXPECT_TRUE(got.empty());
  // Stops one millisecond short of the timeout, so the next step of one millisecond lands exactly
  // on it.
  h.advance(kDoubleTapTimeout - std::chrono::milliseconds(1));
  EXPECT_TRUE(got.empty());
  h.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(got, (std::vector<std::string>{"tap"}));
}

TEST_F(DoubleTapTest, TapsTooFarApartInTimeAreTwoSingleTaps) {
  h.tap({10, 10});
  // The first tap has already been reported by now, so the second starts a wait of its own and
  // needs another full timeout.
  h.advance(kDoubleTapTimeout + std::chrono::milliseconds(10));
  h.tap({10, 10});
  h.advance(kDoubleTapTimeout);
  EXPECT_EQ(got, (std::vector<std::string>{"tap", "tap"}));
}

TEST_F(DoubleTapTest, ASecondTapFarFromTheFirstIsNoDoubleTap) {
  h.tap({10, 10});
  h.advance(std::chrono::milliseconds(100));
  // Soon enough but 50 beyond the slop, so distance alone rules out the pair.
  h.tap({10 + kDoubleTapSlop + 50, 10});
  h.advance(kDoubleTapTimeout);
  EXPECT_EQ(got, (std::vector<std::string>{"tap", "tap"}));
}

// The first tap is reported as soon as a far press shows it has no partner, before anything of
// that press, whichever recogniser hears of the press first; the far press starts a pair itself.
TEST(DoubleTapFarTest, AFarSecondTapReportsTheFirstAndStartsANewPair) {
  // Runs with both orders of hearing the press, since the result must not depend on which
  // recogniser a target calls first. Everything is rebuilt each time, so no pending tap carries
  // over.
  for (bool tapFirst : {true, false}) {
    SCOPED_TRACE(tapFirst ? "tap recogniser first" : "double-tap recogniser first");
    GestureHarness h;
    TapGestureRecognizer tap;
    DoubleTapGestureRecognizer doubleTap;
    std::vector<std::string> got;
    // The position is logged to tell which of the taps was reported: "tap at 10" can only be the
    // first.
    tap.onTapUp = [&](const TapUpDetails& d) { got.push_back("tap at " + std::to_string(int(d.globalPosition.dx))); };
    doubleTap.onDoubleTap = [&] { got.push_back("double"); };
    h.addTarget({0, 0, 400, 300}, [&](const PointerEvent& e) {
      if (tapFirst) tap.addPointer(e);
      doubleTap.addPointer(e);
      if (!tapFirst) tap.addPointer(e);
    });
    const double far = 10 + kDoubleTapSlop + 50;
    h.tap({10, 10});
    h.advance(std::chrono::milliseconds(100));
    h.down({far, 10});
    // Checked while the far press is still down, so the report cannot have come from its release
    // or from the timeout.
    EXPECT_EQ(got, (std::vector<std::string>{"tap at 10"}));
    h.up({far, 10});
    h.advance(std::chrono::milliseconds(100));
    // Only 5 away from the far press and within the timeout, so it pairs with that one and not
    // with the first tap.
    h.tap({far + 5, 10});
    EXPECT_EQ(got, (std::vector<std::string>{"tap at 10", "double"}));
    // Lets any wait still running end, to show that neither tap of the pair is reported singly
    // afterwards.
    h.advance(kDoubleTapTimeout);
    EXPECT_EQ(got.size(), 2u);
  }
}

}  // namespace
}  // namespace ui
