/*
 * Checks half the spare height plus 4, held between 7 and 12: height 28 with buttons 16 gives 10,
 * while 20 gives 6, raised to 7.
 */
#include <gtest/gtest.h>

#include "host/linux/titlebar_layout.h"

namespace gui {
namespace {

TEST(TitlebarLayoutTest, TheButtonInsetGrowsWithTheHeightBetweenSevenAndTwelve) {
  struct Case {
    double height, buttons, inset;
  };
  for (const Case& c : {Case{52, 16, 12}, Case{28, 16, 10}, Case{20, 16, 7}, Case{16, 16, 7}, Case{30, 16, 11},
                        Case{200, 16, 12}}) {
    EXPECT_DOUBLE_EQ(WindowButtonInset(c.height, c.buttons), c.inset) << c.height << " / " << c.buttons;
  }
}

}  // namespace
}  // namespace gui
