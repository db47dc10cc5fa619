#include <gtest/gtest.h>

#include "app/controls/container/theatre_actions.h"
#include "app/controls/container/theatre_controller.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using K = ui::LogicalKeyboardKey;

// The container's key table and actions around a focusable area that also holds a text field,
// as the container view puts them around its rows.
class TheatreKeysTest : public ::testing::Test {
protected:
  TheatreKeysTest() {
    controller.allowsMultipleSelection = true;
    auto field_ = ui::SizedBox({.width = 300, .child = ui::TextField({.controller = &text, .focusNode = &field})});
    auto area_ = ui::Focus({.focusNode = &area, .child = ui::Column({.children = {field_}})});
    t.pumpWidget(ui::Shortcuts(
        {.shortcuts = theatreShortcuts(),
         .child = ui::Actions({.actions = theatreActions(controller), .child = area_})}));
  }
  std::string selection() const {
    std::string out;
    for (const auto& s : controller.selectedItems()) out += s;
    return out;
  }

  TheatreController<std::string> controller{nullptr, {"A", "B", "C"}, ui::Axis::vertical, ui::Axis::vertical};
  ui::FocusNode area{{.debugLabel = "Theatre"}};
  ui::FocusNode field{{.debugLabel = "field"}};
  ui::TextEditingController text;
  ui::WidgetTester t{{.size = {400, 300}}};  // after what the tree uses, so that the tree goes first
};

TEST_F(TheatreKeysTest, ArrowsMoveTheSelectionAndShiftExtendsIt) {
  area.requestFocus();
  t.pump();
  t.sendKey(K::arrowDown);
  EXPECT_EQ(selection(), "A");
  t.sendKey(K::arrowDown, {.shift = true});
  t.sendKey(K::arrowDown, {.shift = true});
  EXPECT_EQ(selection(), "ABC");
  t.sendKey(K::arrowUp);
  EXPECT_EQ(selection(), "B");
}

TEST_F(TheatreKeysTest, ArrowsInsideATextFieldStayWithTheField) {
  controller.selectItem("B");
  text.setText("abc");
  field.requestFocus();
  t.pump();
  for (K key : {K::arrowDown, K::arrowUp, K::arrowLeft, K::arrowRight}) {
    t.sendKey(key);
    t.sendKey(key, {.shift = true});
  }
  EXPECT_EQ(selection(), "B");
}

}  // namespace
}  // namespace vellora
