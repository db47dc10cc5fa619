/*
 * Builds small trees of render boxes, mounts them and checks which of them a point hits. Boxes of
 * interest are wrapped in metadata that carries a name, and the names found on the hit path are
 * compared with the expected ones. Mounting comes first, because positions and sizes exist only
 * after layout. Points are given in window coordinates and must pass through offsets, transforms
 * and clips on their way down.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "toolkit/rendering/clip.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/tests/support/render_harness.h"

namespace ui {
namespace {

using test::RenderHarness;

// The metadata values on the hit path, deepest first.
std::vector<std::string> tags(const HitTestResult& r) {
  std::vector<std::string> out;
  // Targets without metadata, such as the view, are passed over. The cast throws unless the value
  // is exactly a std::string, which is why tagged takes its name as one and not as a literal.
  for (const auto& e : r.path())
    if (auto* m = dynamic_cast<RenderMetaData*>(e.target)) out.push_back(std::any_cast<std::string>(m->metaData));
  return out;
}

RenderMetaData* tagged(RenderHarness& h, std::string tag, HitTestBehavior b, RenderBox* child = nullptr) {
  auto* m = h.make<RenderMetaData>(std::move(tag), b);
  if (child) m->setChildren({child});
  return m;
}

// Lets the child keep its own size and puts it at the window's origin, so points in a test can be
// read as the child's coordinates.
RenderPositionedBox* topLeft(RenderHarness& h, RenderBox* child) {
  return h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {child});
}

TEST(HitTest, BehaviorsDecideWhatIsHitAndWhatIsBehind) {
  struct Case {
    HitTestBehavior front;
    bool frontHasChild;
    std::vector<std::string> expected;
  } cases[] = {
      // An empty front box that defers to a child it does not have lets the back be hit.
      {HitTestBehavior::deferToChild, false, {"back"}},
      {HitTestBehavior::deferToChild, true, {"front"}},
      {HitTestBehavior::opaque, false, {"front"}},
      {HitTestBehavior::translucent, false, {"front", "back"}},
  };
  for (const auto& c : cases) {
    RenderHarness h;
    auto* back = tagged(h, "back", HitTestBehavior::opaque);
    RenderBox* frontChild = c.frontHasChild ? static_cast<RenderBox*>(h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::red})) : nullptr;
    auto* front = tagged(h, "front", c.front, frontChild);
    // Later children lie in front, so the order {back, front} matters. StackFit::expand makes both
    // fill the 100 x 100 box, and the point (50, 50) is over each of them.
    auto* stack = h.with(h.make<RenderStack>(RenderStack::Config{.fit = StackFit::expand}), {back, front});
    h.mount(h.with(h.make<RenderConstrainedBox>(BoxConstraints::tight({100, 100})), {stack}));
    // A translucent front is hit itself but does not stop the search, so both names appear, the
    // front one first.
    EXPECT_EQ(tags(h.view().hitTestAt({50, 50})), c.expected) << int(c.front) << c.frontHasChild;
  }
}

TEST(HitTest, PathRunsFromDeepestToRootWithLocalTransforms) {
  RenderHarness h;
  auto* leaf = tagged(h, "leaf", HitTestBehavior::opaque, h.box(20, 20));
  // The padding moves the leaf to (30, 40), so the window point (35, 45) is (5, 5) inside it.
  auto* padded = h.with(h.make<RenderPadding>(EdgeInsets::fromLTRB(30, 40, 0, 0)), {leaf});
  auto* outer = tagged(h, "outer", HitTestBehavior::deferToChild, padded);
  h.mount(topLeft(h, outer));
  HitTestResult r = h.view().hitTestAt({35, 45});
  ASSERT_GE(r.path().size(), 4u);
  EXPECT_EQ(tags(r), (std::vector<std::string>{"leaf", "outer"}));
  EXPECT_EQ(r.path().back().target, &h.view());
  // The leaf's entry maps window coordinates into its own.
  auto it = std::find_if(r.path().begin(), r.path().end(), [&](auto& e) { return e.target == leaf; });
  ASSERT_NE(it, r.path().end());
  EXPECT_EQ(it->transform.transformPoint({35, 45}), (Offset{5, 5}));
  EXPECT_TRUE(tags(h.view().hitTestAt({10, 10})).empty());  // inside the padding only
}

TEST(HitTest, IgnorePointerAndOffstageAreNeverHit) {
  for (int variant = 0; variant < 2; ++variant) {
    RenderHarness h;
    auto* back = tagged(h, "back", HitTestBehavior::opaque);
    auto* front = tagged(h, "front", HitTestBehavior::opaque);
    // The two branches have different pointer types, so both are cast to the common base.
    RenderBox* wrapper = variant == 0 ? static_cast<RenderBox*>(h.with(h.make<RenderIgnorePointer>(true), {front}))
                                      : static_cast<RenderBox*>(h.with(h.make<RenderOffstage>(true), {front}));
    auto* stack = h.with(h.make<RenderStack>(RenderStack::Config{.fit = StackFit::expand}), {back, wrapper});
    h.mount(h.with(h.make<RenderConstrainedBox>(BoxConstraints::tight({100, 100})), {stack}));
    // An opaque front would normally hide the back, so finding only the back shows that the
    // wrapper took the front out of the test.
    EXPECT_EQ(tags(h.view().hitTestAt({50, 50})), std::vector<std::string>{"back"}) << variant;
  }
}

TEST(HitTest, TransformsMapThePointer) {
  RenderHarness h;
  auto* leaf = tagged(h, "leaf", HitTestBehavior::opaque, h.box(10, 10));
  // Scaled twice about the top left: the leaf covers 0..20.
  auto* t = h.with(h.make<RenderTransform>(RenderTransform::Config{.transform = Matrix4::scaling(2, 2)}), {topLeft(h, leaf)});
  // The 50 x 50 box is larger than the scaled leaf, so (25, 25) is still inside the transform but
  // misses the leaf.
  h.mount(topLeft(h, h.with(h.make<RenderConstrainedBox>(BoxConstraints::tight({50, 50})), {t})));
  // Points are mapped back through the inverse: 15 / 2 = 7.5 is inside the leaf's 10 units, while
  // 25 / 2 = 12.5 is not.
  EXPECT_EQ(tags(h.view().hitTestAt({15, 15})), std::vector<std::string>{"leaf"});
  EXPECT_TRUE(tags(h.view().hitTestAt({25, 25})).empty());
  EXPECT_EQ(leaf->localToGlobal({10, 10}), (Offset{20, 20}));
  EXPECT_EQ(leaf->globalToLocal({20, 20}), (Offset{10, 10}));
}

TEST(HitTest, RotationAboutTheCenter) {
  RenderHarness h;
  auto* leaf = tagged(h, "leaf", HitTestBehavior::opaque, h.box(100, 20));
  // The turn is about the centre (50, 10), so the 100 x 20 leaf now covers x from 40 to 60 and y
  // from -40 to 60.
  auto* t = h.with(h.make<RenderTransform>(RenderTransform::Config{.transform = Matrix4::rotationZ(std::numbers::pi / 2),
                                                                    .alignment = Alignment::center()}),
                   {leaf});
  h.mount(topLeft(h, t));
  EXPECT_EQ(tags(h.view().hitTestAt({50, -30})), std::vector<std::string>{});  // outside the box itself
  // Turned back about the centre, (52, 12) becomes (52, 8), which is inside the leaf.
  EXPECT_EQ(tags(h.view().hitTestAt({52, 12})), std::vector<std::string>{"leaf"});
  EXPECT_TRUE(tags(h.view().hitTestAt({90, 10})).empty());  // the unrotated end is gone
}

TEST(HitTest, ClipsLimitHitsAndInvertedClipsFlipThem) {
  for (bool inverted : {false, true}) {
    RenderHarness h;
    auto* leaf = tagged(h, "leaf", HitTestBehavior::opaque, h.box(100, 100));
    // A radius of 50 on a 100 x 100 box makes a circle. The corner point (3, 3) is about 66 from
    // its centre and so lies outside, where only the inverted clip lets a hit through.
    auto* clip = h.with(h.make<RenderClipRRect>(RenderClipRRect::Config{
                            .borderRadius = BorderRadius::circular(50), .inverted = inverted}),
                        {leaf});
    h.mount(topLeft(h, clip));
    bool center = !tags(h.view().hitTestAt({50, 50})).empty();
    bool corner = !tags(h.view().hitTestAt({3, 3})).empty();
    EXPECT_EQ(center, !inverted);
    EXPECT_EQ(corner, inverted);
  }
}

}  // namespace
}  // namespace ui
