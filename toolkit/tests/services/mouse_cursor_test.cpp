/*
 * Checks that a cursor manager remembers a cursor per device and calls its activate callback when
 * that cursor changes.
 */
#include "toolkit/services/mouse_cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

TEST(MouseCursorManager, SendsEachDevicesCursorOnlyWhenItChanges) {
  MouseCursorManager manager;
  std::vector<std::string> sent;
  manager.activate = [&](const std::string& kind) { sent.push_back(kind); };
  manager.setCursor(0, SystemMouseCursors::click);
  // Repeating the same cursor sends nothing, so four calls leave three entries.
  manager.setCursor(0, SystemMouseCursors::click);
  manager.setCursor(0, MouseCursor::defer());  // nobody decides: the arrow
  manager.setCursor(1, SystemMouseCursors::text);
  EXPECT_EQ(sent, (std::vector<std::string>{"pointer", "default", "text"}));
  EXPECT_EQ(manager.currentCursor(1), SystemMouseCursors::text);
  // Device 7 was never set, so it reports the basic cursor.
  EXPECT_EQ(manager.currentCursor(7), SystemMouseCursors::basic);
}

}  // namespace
}  // namespace ui
