// The tests' display: the one of the environment, or a private Xvfb started for the run.
#pragma once

#include <functional>

#include <gtest/gtest.h>

namespace gui::testing {

// Whether GTK could be initialised on a display.
bool HaveDisplay();

// Runs the default main context until `done` holds or `limit_ms` of real time have passed (the
// display server and GTK answer on their own time); true when `done` held.
bool SpinUntil(const std::function<bool()>& done, int limit_ms = 5000);

}  // namespace gui::testing

#define REQUIRE_DISPLAY()                                              \
  do {                                                                 \
    if (!::gui::testing::HaveDisplay()) GTEST_SKIP() << "no display"; \
  } while (0)
