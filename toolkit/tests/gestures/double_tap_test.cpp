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
  h.advance(std::chrono::seconds(1));
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(DoubleTapTest, ASingleTapIsReportedOnlyOnceTheTimeoutHasPassed) {
  h.tap({10, 10});
  EXPECT_TRUE(got.empty());
  h.advance(kDoubleTapTimeout - std::chrono::milliseconds(1));
  EXPECT_TRUE(got.empty());
  h.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(got, (std::vector<std::string>{"tap"}));
}

TEST_F(DoubleTapTest, TapsTooFarApartInTimeAreTwoSingleTaps) {
  h.tap({10, 10});
  h.advance(kDoubleTapTimeout + std::chrono::milliseconds(10));
  h.tap({10, 10});
  h.advance(kDoubleTapTimeout);
  EXPECT_EQ(got, (std::vector<std::string>{"tap", "tap"}));
}

TEST_F(DoubleTapTest, ASecondTapFarFromTheFirstIsNoDoubleTap) {
  h.tap({10, 10});
  h.advance(std::chrono::milliseconds(100));
  h.tap({10 + kDoubleTapSlop + 50, 10});
  h.advance(kDoubleTapTimeout);
  EXPECT_EQ(std::count(got.begin(), got.end(), "double"), 0);
  EXPECT_EQ(got.back(), "tap");
}

}  // namespace
}  // namespace ui
