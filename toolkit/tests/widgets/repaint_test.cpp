#include <gtest/gtest.h>

#include "toolkit/rendering/clip.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace ui {
namespace {

class CountingPainter final : public CustomPainter {
public:
  explicit CountingPainter(int* calls) : _calls(calls) {}
  void paint(Canvas& canvas, Size size) override {
    ++*_calls;
    canvas.drawRect(Rect::fromOffsetSize({}, size), Paint{.color = Color(0xFFEEEEEE)});
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }

private:
  int* _calls;
};

// Whether two frames differ anywhere inside `r`.
bool differIn(const Image& a, const Image& b, const PixelRect& r) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) return true;
    }
  }
  return false;
}

TEST(Repaint, ACaretBlinkCallsNoPainterAndDamagesOnlyTheCaret) {
  int calls = 0;
  WidgetTester t({.size = {400, 300}});
  std::vector<WidgetRef> cards;
  for (int i = 0; i < 6; ++i) {
    cards.push_back(Padding({.padding = EdgeInsets::all(4),
                             .child = Surface({.elevation = 4, .child = SizedBox({.height = 20, .child = Text("card")})})}));
  }
  cards.push_back(CustomPaint({.painter = std::make_shared<CountingPainter>(&calls), .size = {400, 30}}));
  cards.push_back(SizedBox({.width = 200, .child = TextField({.autofocus = true, .key = ValueKey(1)})}));
  t.pumpWidget(Column({.children = std::move(cards)}));
  t.pump();
  const Rect field = t.getRect(find::byKey(ValueKey(1)));
  const Image shown = t.renderImage();  // held: the next frames draw into another buffer
  const int callsBefore = calls;

  t.pump(std::chrono::milliseconds(500));  // one blink
  EXPECT_EQ(calls, callsBefore);
  ASSERT_EQ(t.binding().lastDamage().size(), 1u);
  const PixelRect damage = t.binding().lastDamage()[0];
  EXPECT_LE(damage.width, 6);  // the caret, with a pixel around it
  EXPECT_GE(damage.x, int(field.left));
  EXPECT_LE(damage.y + damage.height, int(field.bottom) + 1);
  const Image hidden = t.renderImage();
  EXPECT_TRUE(differIn(shown, hidden, damage));
  EXPECT_FALSE(differIn(shown, hidden, {0, 0, 400, damage.y}));  // nothing else changed

  t.pump(std::chrono::milliseconds(500));
  EXPECT_EQ(calls, callsBefore);
  EXPECT_FALSE(differIn(shown, t.renderImage(), {0, 0, 400, 300}));
}

}  // namespace
}  // namespace ui
