/*
 * Feeds raw host key data into a HardwareKeyboard and checks the pressed state it keeps and the
 * events it passes on. A recording handler stores each event and claims the A key alone, so the
 * result of handleKeyData can be compared with the handler's answer. Presses and releases are
 * matched by hardware code, while the modifier bits sent along correct what is held.
 */
#include "toolkit/services/hardware_keyboard.h"

#include <gtest/gtest.h>

#include "toolkit/base/instance.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;

KeyEventData key(KeyEventType type, std::uint64_t keysym, std::uint64_t code, std::uint32_t modifiers = 0,
            std::string character = {}) {
  return KeyEventData{type, keysym, code, std::move(character), modifiers, Duration{0}};
}

class HardwareKeyboardTest : public testing::Test {
protected:
  // Declaration order matters: the instance and its scope are set up before the keyboard is
  // constructed, and are torn down after it. The lookup through HardwareKeyboard::of() depends on
  // that running instance.
  Instance instance{std::make_shared<VirtualClock>()};
  Instance::Scope scope{instance};
  HardwareKeyboard keyboard;
  std::vector<KeyEvent> events;
  void SetUp() override {
    keyboard.addHandler(this, [this](const KeyEvent& e) {
      events.push_back(e);
      return e.logicalKey == K::keyA;
    });
  }
};

TEST_F(HardwareKeyboardTest, IsFoundThroughTheRunningInstance) { EXPECT_EQ(&HardwareKeyboard::of(), &keyboard); }

TEST_F(HardwareKeyboardTest, TellsLeftAndRightModifiersApart) {
  keyboard.handleKeyData(key(KeyEventType::down, 0xffe2, 62, kShiftRight));
  EXPECT_TRUE(keyboard.isShiftPressed());
  EXPECT_TRUE(keyboard.isLogicalKeyPressed(K::shiftRight));
  EXPECT_FALSE(keyboard.isLogicalKeyPressed(K::shiftLeft));
  keyboard.handleKeyData(key(KeyEventType::up, 0xffe2, 62, 0));
  EXPECT_FALSE(keyboard.isShiftPressed());
}

TEST_F(HardwareKeyboardTest, DownRepeatUpWithCharactersAndTheHandlersAnswer) {
  EXPECT_TRUE(keyboard.handleKeyData(key(KeyEventType::down, 'a', 38, 0, "a")));
  EXPECT_TRUE(keyboard.handleKeyData(key(KeyEventType::repeat, 'a', 38, 0, "a")));
  EXPECT_TRUE(keyboard.handleKeyData(key(KeyEventType::up, 'a', 38)));
  EXPECT_FALSE(keyboard.handleKeyData(key(KeyEventType::down, 0xff1b, 9)));  // nobody used Escape
  // The handler also receives Escape, although it declines it, so four events are recorded while
  // three calls return true.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].character, "a");
  EXPECT_TRUE(events[1].isRepeat());
  EXPECT_TRUE(events[2].isUp());
  EXPECT_FALSE(events[2].character);
  EXPECT_EQ(events[2].physicalKey, PhysicalKeyboardKey(38));
}

TEST_F(HardwareKeyboardTest, AKeyReleasedAfterShiftIsReleasedAsTheKeyItWasPressedAs) {
  keyboard.handleKeyData(key(KeyEventType::down, 0xfe20, 23, kShiftLeft));  // Shift+Tab
  // The keysym differs from the one in the press, but code 23 is the same, so this release ends
  // that press and leaves nothing held.
  keyboard.handleKeyData(key(KeyEventType::up, 0xff09, 23, 0));
  EXPECT_EQ(events.back().logicalKey, K::tab);
  EXPECT_TRUE(keyboard.physicalKeysPressed().empty());
}

TEST_F(HardwareKeyboardTest, HeldModifiersFollowTheHostsReport) {
  // Control went down while another window had the keyboard: the host's bits still tell.
  keyboard.handleKeyData(key(KeyEventType::down, 's', 39, kControlLeft | kCapsLock, "s"));
  EXPECT_TRUE(keyboard.isControlPressed());
  EXPECT_TRUE(keyboard.isLogicalKeyPressed(K::controlLeft));
  EXPECT_TRUE(keyboard.lockModesEnabled().contains(KeyboardLockMode::capsLock));
  // No release of Control itself arrives; the cleared bits in this S release are enough to drop
  // it.
  keyboard.handleKeyData(key(KeyEventType::up, 's', 39, 0));
  EXPECT_FALSE(keyboard.isControlPressed());
}

TEST_F(HardwareKeyboardTest, InconsistentHostEventsKeepTheStateSound) {
  EXPECT_FALSE(keyboard.handleKeyData(key(KeyEventType::up, 'b', 56)));  // never pressed
  EXPECT_TRUE(events.empty());
  keyboard.handleKeyData(key(KeyEventType::down, 'b', 56));
  // The second press of a held key becomes a repeat and adds no second entry, so the single
  // release below empties the pressed set.
  keyboard.handleKeyData(key(KeyEventType::down, 'b', 56));  // a lost release
  EXPECT_TRUE(events.back().isRepeat());
  keyboard.handleKeyData(key(KeyEventType::up, 'b', 56));
  EXPECT_TRUE(keyboard.physicalKeysPressed().empty());
}

}  // namespace
}  // namespace ui
