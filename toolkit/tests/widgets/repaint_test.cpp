#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/rendering/clip.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/scroll_view.h"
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

// Rows of two colours with their numbers (one row picked out in red), under a badge that stays put.
WidgetRef scrollingScreen(ScrollController* controller, int redRow, bool singleChild) {
  auto row = [redRow](int i) {
    return Container({.padding = EdgeInsets::symmetric(8, 2),
                      .color = i == redRow ? Colors::red : i % 2 ? Color(0xFFE8F0FE) : Colors::white,
                      .child = Text("Row " + std::to_string(i))});
  };
  WidgetRef list;
  if (singleChild) {
    std::vector<WidgetRef> rows;
    for (int i = 0; i < 60; ++i) rows.push_back(SizedBox({.height = 20, .child = row(i)}));
    list = SingleChildScrollView({.controller = controller,
                                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = std::move(rows)})});
  } else {
    list = ListView({.controller = controller,
                     .itemCount = 300,
                     .itemExtent = 20,
                     .itemBuilder = [row](BuildContext&, int i) { return row(i); }});
  }
  return Stack({.fit = StackFit::expand,
                .children = {list, Positioned({.top = 10, .right = 10, .width = 30, .height = 30,
                                               .child = Container({.color = Color(0x80008000)})})}});
}

double areaOf(const std::vector<PixelRect>& rects) {
  double a = 0;
  for (const PixelRect& r : rects) a += double(r.width) * r.height;
  return a;
}

bool inside(const std::vector<PixelRect>& rects, int x, int y) {
  return std::any_of(rects.begin(), rects.end(),
                     [&](const PixelRect& r) { return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height; });
}

TEST(Repaint, ScrollingShiftsTheShownPixelsAndDrawsOnlyWhatCameIntoView) {
  struct Step {
    const char* what;
    double offset;
    int redRow;
    bool shifts;
  };
  const std::vector<Step> steps = {
      {"down by two rows", 40, -1, true},
      {"down by a few units", 47, -1, true},
      {"back up", 20, -1, true},
      // The content moves by whole pixels: three quarters of a unit (a pixel and a half) are taken
      // as half a unit, so that rows never sit between pixels, where their edges are not opaque.
      {"by three quarters of a unit", 20.75, -1, true},
      {"by whole pixels from there", 30.75, -1, true},
      {"back onto whole units", 40, -1, true},
      {"a row turns red as it scrolls", 50, 4, true},
      {"further than the view", 900, 4, false},
  };
  for (bool singleChild : {false, true}) {
    SCOPED_TRACE(singleChild ? "a scroll view" : "a list");
    ScrollController controller;
    WidgetTester t({.size = {200, 150}, .devicePixelRatio = 2});
    t.pumpWidget(scrollingScreen(&controller, -1, singleChild));
    Image before = t.renderImage();
    double previous = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.redRow >= 0) t.pumpWidget(scrollingScreen(&controller, step.redRow, singleChild));
      controller.jumpTo(step.offset);
      t.pump();
      const Image after = t.renderImage();
      const std::vector<PixelRect> damage = t.binding().lastDamage();
      const std::vector<PixelRect> redrawn = t.binding().renderView().lastRedrawn();

      // The kept frame is the full repaint, and every pixel that changed is in the damage.
      const Image full = t.binding().renderView().paintWholeFrame();
      int off = 0, outsideDamage = 0;
      for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
          const Color p = after.pixel(x, y), q = full.pixel(x, y);
          if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())}) > 24) ++off;
          if (after.pixel(x, y) != before.pixel(x, y) && !inside(damage, x, y)) ++outsideDamage;
        }
      }
      EXPECT_LE(off, 8);
      EXPECT_EQ(outsideDamage, 0);

      if (step.shifts) {
        // The strip that came into view (2 pixels a unit), the badge where it is and where the shift
        // took its old pixels, and a red row drawn again.
        const double strip = 400 * std::abs(step.offset - previous) * 2;
        const double badge = 62 * 62;
        const double red = step.redRow >= 0 ? 402 * 44 : 0;
        EXPECT_LE(areaOf(redrawn), strip + 2 * badge + red);
        EXPECT_GE(areaOf(damage), 400 * 300 - 1);  // the host shows the whole list again
      } else {
        EXPECT_EQ(areaOf(redrawn), areaOf(damage));
      }
      before = after;
      previous = step.offset;
    }
  }
}

}  // namespace
}  // namespace ui
