/*
 * Checks the two ways of measuring views off screen: `measureSize` for one view without limits,
 * and `UILayoutManager::measure` for a list held within the window. Each call adds an entry to the
 * overlay at once, the next frame lays it out and completes the future, and the entry is gone
 * after one more frame. The tests therefore start measurements, pump once, read the sizes, pump
 * again and count the entries. The remaining tests cover what a measured view can know, that it is
 * neither seen nor tapped, and what happens when the overlay is removed first.
 */
#include "app/controls/measure_size.h"

#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

namespace vellora {
namespace {

using ui::Size;

// Records what isMeasuring told each of its builds.
class MeasuringProbe final : public ui::StatelessWidget {
public:
  // `seen` is borrowed and gains one element per build, so the vector has to outlive the tree that
  // holds the probe.
  MeasuringProbe(std::vector<bool>* seen, Size size) : seen(seen), size(size) {}
  std::vector<bool>* seen;
  Size size;
  ui::WidgetRef build(ui::BuildContext& context) const override {
    seen->push_back(isMeasuring(context));
    return ui::SizedBox({.width = size.width, .height = size.height});
  }
};

ui::WidgetRef box(double width, double height, ui::Color color = ui::Color(0xFFFF0000)) {
  return ui::Container({.color = color, .width = width, .height = height});
}

// A window of 300 by 200 whose overlay holds one full-size entry; `contextKey` sits inside it.
class MeasureTest : public ::testing::Test {
protected:
  // The base entry is white and fills the window, so any red pixel must come from a measured
  // `box`. It also makes one the entry count to which each finished measurement returns.
  MeasureTest() {
    const ui::WidgetRef content = box(300, 200, ui::Colors::white);
    t.pumpWidget(ui::make<ui::Overlay>(ui::OverlayProps{
        .initialEntries = {ui::OverlayEntry::create(
            {.builder = [content, key = contextKey](ui::BuildContext&) { return ui::KeyedSubtree(key, content); }})},
        .key = overlayKey}));
  }
  // Valid only while the overlay is in the tree; the cancellation tests replace the tree and do
  // not call it afterwards.
  ui::OverlayState& overlay() { return *overlayKey.currentState<ui::OverlayState>(); }
  const ui::BuildContext& context() { return *contextKey.currentElement(); }
  size_t entries() { return overlay().entries().size(); }

  // Declared before `t`, so the keys exist before the tester does and are destroyed after it.
  ui::GlobalKey overlayKey, contextKey;
  ui::WidgetTester t{{.size = {300, 200}}};
};

TEST_F(MeasureTest, MeasureSizeGivesTheViewAllTheRoomItWantsAndRemovesItsEntry) {
  auto wide = measureSize(overlay(), box(1000, 30));
  auto small = measureSize(overlay(), ui::Padding({.padding = ui::EdgeInsets::all(5), .child = box(20, 10)}));
  // The base entry plus one for each call, counted before any frame has run.
  EXPECT_EQ(entries(), 3u);
  EXPECT_FALSE(wide.isCompleted());
  t.pump();
  ASSERT_TRUE(wide.isCompleted());
  ASSERT_TRUE(small.isCompleted());
  EXPECT_EQ(wide.get(), (Size{1000, 30}));  // wider than the window: nothing limits it
  // The padding is part of the size: 20 + 5 + 5 wide and 10 + 5 + 5 high.
  EXPECT_EQ(small.get(), (Size{30, 20}));
  t.pump();
  EXPECT_EQ(entries(), 1u);
}

TEST_F(MeasureTest, LayoutManagerReportsTheSizesInTheOrderOfTheViewsWithinTheWindow) {
  auto sizes = UILayoutManager::measure(context(), {box(40, 10), box(1000, 20), box(5, 600), box(12, 34)});
  t.pump();
  ASSERT_TRUE(sizes.isCompleted());
  // Each side is cut to the window on its own: 1000 becomes 300 and 600 becomes 200, while the
  // other side keeps its value.
  EXPECT_EQ(sizes.get(), (std::vector<Size>{{40, 10}, {300, 20}, {5, 200}, {12, 34}}));
  t.pump();
  EXPECT_EQ(entries(), 1u);
}

TEST_F(MeasureTest, AnEmptyListCompletesEmptyAfterTheNextFrame) {
  auto sizes = UILayoutManager::measure(context(), {});
  // Running the pending work is not enough: even with nothing to lay out, the result waits for a
  // frame, as it does for a filled list.
  t.loop().runUntilIdle();
  EXPECT_FALSE(sizes.isCompleted());
  t.pump();
  ASSERT_TRUE(sizes.isCompleted());
  EXPECT_TRUE(sizes.get().empty());
}

TEST_F(MeasureTest, MeasurementsStartedInOneFrameCompleteEachWithItsOwnSizes) {
  auto a = UILayoutManager::measure(context(), {box(10, 11)});
  auto b = UILayoutManager::measure(context(), {box(20, 21), box(22, 23)});
  auto c = measureSize(overlay(), box(30, 31));
  // One entry per call and not per view: the base, `a`, `b` with its two views, and `c`.
  EXPECT_EQ(entries(), 4u);
  t.pump();
  ASSERT_TRUE(a.isCompleted() && b.isCompleted() && c.isCompleted());
  EXPECT_EQ(a.get(), (std::vector<Size>{{10, 11}}));
  EXPECT_EQ(b.get(), (std::vector<Size>{{20, 21}, {22, 23}}));
  EXPECT_EQ(c.get(), (Size{30, 31}));
  t.pump();
  EXPECT_EQ(entries(), 1u);
}

TEST_F(MeasureTest, IsMeasuringHoldsOnlyInsideMeasureSize) {
  std::vector<bool> measured, listed, shown;
  auto a = measureSize(overlay(), ui::make<MeasuringProbe>(&measured, Size{8, 9}));
  auto b = UILayoutManager::measure(context(), {ui::make<MeasuringProbe>(&listed, Size{8, 9})});
  t.pump();
  EXPECT_EQ(a.get(), (Size{8, 9}));
  // A single element also shows that the probe was built exactly once.
  EXPECT_EQ(measured, std::vector<bool>{true});
  EXPECT_EQ(listed, std::vector<bool>{false});
  t.pumpWidget(ui::make<MeasuringProbe>(&shown, Size{8, 9}));
  EXPECT_EQ(shown, std::vector<bool>{false});
}

TEST_F(MeasureTest, MeasuredViewsAreNeitherPaintedNorTouched) {
  int taps = 0;
  auto tappable = [&taps] {
    return ui::GestureDetector({.onTap = [&taps] { ++taps; }, .child = box(300, 200)});
  };
  auto a = UILayoutManager::measure(context(), {tappable()});
  auto b = measureSize(overlay(), tappable());
  t.pump();
  ASSERT_TRUE(a.isCompleted() && b.isCompleted());
  // The frame that laid them out is the one shown: no red in it.
  const ui::Image frame = t.renderImage();
  // The centre and a point near the corner: a tappable box is as large as the window, so painting
  // either one at the origin would turn both pixels red.
  EXPECT_EQ(frame.pixel(150, 100), ui::Colors::white);
  EXPECT_EQ(frame.pixel(5, 5), ui::Colors::white);
  t.tapAt({150, 100});
  EXPECT_EQ(taps, 0);
}

TEST_F(MeasureTest, AMeasurementWhoseOverlayGoesAwayCompletesAsCancelled) {
  auto one = measureSize(overlay(), box(10, 10));
  auto many = UILayoutManager::measure(context(), {box(10, 10)});
  t.pumpWidget(box(300, 200, ui::Colors::white));  // the overlay goes before its entries were built
  // No pump is needed here: removing the overlay completes the futures by itself.
  ASSERT_TRUE(one.isCompleted());
  ASSERT_TRUE(many.isCompleted());
  EXPECT_THROW(one.get(), MeasureCancelled);
  EXPECT_THROW(many.get(), MeasureCancelled);
}

TEST_F(MeasureTest, AWaiterHearsTheCancellation) {
  bool cancelled = false;
  // The future and the pointer are parameters because a coroutine keeps its parameters in its own
  // frame, whereas captures would stay in the lambda object.
  auto waiter = [](ui::Future<Size> size, bool* cancelled) -> ui::Future<void> {
    try {
      co_await size;
    } catch (const MeasureCancelled&) {
      *cancelled = true;
    }
  };
  auto done = waiter(measureSize(overlay(), box(10, 10)), &cancelled);
  t.pumpWidget(box(300, 200, ui::Colors::white));
  // Gives the waiting coroutine a turn to resume and run its handler before the result is checked.
  t.pump();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace vellora
