/*
 * Checks the plain values that describe a window's surroundings: locale tags, lifecycle state
 * names and pixel metrics. Each is a direct call with no loop or engine. Input that makes no sense
 * has to come back as an empty optional or an empty size.
 */
#include "toolkit/engine/window_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

TEST(LocaleTest, ParsesTagsAndPosixNames) {
  struct Case {
    const char* text;
    const char* tag;  // null: not a locale
  };
  // Encoding and modifier suffixes are dropped, underscores become hyphens and case is normalised,
  // so "zh_hant_tw" gives "zh-Hant-TW". The old language codes "iw" and "in" come out as "he" and
  // "id".
  const Case cases[] = {
      {"en", "en"},
      {"de_DE.UTF-8", "de-DE"},
      {"ca_ES.UTF-8@valencia", "ca-ES"},
      {"zh-Hant-TW", "zh-Hant-TW"},
      {"zh_hant_tw", "zh-Hant-TW"},
      {"sr-latn", "sr-Latn"},
      {"es-419", "es-419"},
      {"iw_IL", "he-IL"},
      {"in", "id"},
      {"C", nullptr},
      {"POSIX", nullptr},
      {"C.UTF-8", nullptr},
      {"", nullptr},
      {"x", nullptr},
      {"12_DE", nullptr},
  };
  for (const auto& c : cases) {
    auto locale = Locale::parse(c.text);
    if (!c.tag) {
      EXPECT_FALSE(locale.has_value()) << c.text;
    } else {
      ASSERT_TRUE(locale.has_value()) << c.text;
      EXPECT_EQ(locale->toLanguageTag(), c.tag) << c.text;
    }
  }
}

TEST(LifecycleStateTest, NamesRoundTrip) {
  for (auto state : {AppLifecycleState::detached, AppLifecycleState::resumed, AppLifecycleState::inactive,
                     AppLifecycleState::hidden, AppLifecycleState::paused}) {
    EXPECT_EQ(parseLifecycleState(lifecycleStateName(state)), state);
  }
  EXPECT_EQ(lifecycleStateName(AppLifecycleState::resumed), "resumed");
  // Names are matched with their case, so a capital letter makes this one unknown.
  EXPECT_EQ(parseLifecycleState("Resumed"), std::nullopt);
}

TEST(WindowMetricsTest, PixelSizeRoundsUpAndRefusesNonsense) {
  EXPECT_EQ((WindowMetrics{.width = 100.5, .height = 20, .devicePixelRatio = 2}).pixelWidth(), 201);
  // 100.2 * 1.5 is 150.3, which rounds up to 151 so that the last partial pixel is covered. The
  // line above lands on exactly 201 and gains nothing.
  EXPECT_EQ((WindowMetrics{.width = 100.2, .height = 20, .devicePixelRatio = 1.5}).pixelWidth(), 151);
  EXPECT_EQ((WindowMetrics{.width = 800, .height = 600, .devicePixelRatio = 1}).pixelHeight(), 600);
  EXPECT_TRUE((WindowMetrics{.width = 0, .height = 600}).isEmpty());
  EXPECT_TRUE((WindowMetrics{.width = -5, .height = 600}).isEmpty());
  // NaN compares false with everything, so a check for sizes at or below zero would not catch it
  // by itself.
  EXPECT_TRUE((WindowMetrics{.width = 800, .height = 600, .devicePixelRatio = std::nan("")}).isEmpty());
}

}  // namespace
}  // namespace ui
