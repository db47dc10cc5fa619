/*
 * Builds an Overlay inside a WidgetTester and checks which of its entries are built, how they are
 * stacked, which states live on and which entry takes a pointer. Many entries come from entryWith,
 * which puts one labelled widget in each, so order() can read the stacking back from the element
 * tree and counter() can reach one entry's state by its label. A change to an overlay or to an
 * entry shows in the tree only after pump() has run a frame, so the tests pump before they look.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

// Counts its builds and keeps a value in its state, to show the state survives.
class LabelledCounter : public StatefulWidget {
public:
  explicit LabelledCounter(std::string label) : label(std::move(label)) {}
  std::string label;
  std::unique_ptr<StateBase> createState() const override;
};
class LabelledCounterState : public State<LabelledCounter> {
public:
  int builds = 0;
  WidgetRef build(BuildContext&) override {
    ++builds;
    return Text(widget().label);
  }
};
// Defined out here because make_unique needs the complete state class, which itself derives from
// State<LabelledCounter>.
std::unique_ptr<StateBase> LabelledCounter::createState() const { return std::make_unique<LabelledCounterState>(); }

OverlayEntryRef entryWith(const std::string& label, OverlayEntry::Props extra = {}) {
  // The label is captured by value, as the builder runs in later frames, after the reference has
  // gone. A builder passed in extra is overwritten; its other settings, such as opaque, go
  // through.
  extra.builder = [label](BuildContext&) { return Positioned({.left = 0, .top = 0, .child = make<LabelledCounter>(label)}); };
  return OverlayEntry::create(std::move(extra));
}

LabelledCounterState& counter(WidgetTester& t, const std::string& label) {
  // The predicate tests type and label together: the cast gives null for other widgets, which then
  // do not match.
  return t.state<LabelledCounterState>(find::byWidgetPredicate(label, [label](const Widget& w) {
    auto* c = dynamic_cast<const LabelledCounter*>(&w);
    return c && c->label == label;
  }));
}

std::vector<std::string> order(WidgetTester& t) {
  std::vector<std::string> out;
  // The order found is that of the stack, lowest entry first. Entries kept offstage are found too.
  for (Element* e : t.findAll(find::byType<LabelledCounter>())) out.push_back(static_cast<const LabelledCounter&>(e->widget()).label);
  return out;
}

TEST(Overlay, InsertsAboveAndBelowAndKeepsStates) {
  WidgetTester t;
  GlobalKey key;
  auto a = entryWith("a"), b = entryWith("b");
  t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {a, b}, .key = key}));
  auto& overlay = *key.currentState<OverlayState>();
  LabelledCounterState* stateOfA = &counter(t, "a");
  // From a, b: c goes right under b (a, c, b), d right over it (a, c, b, d), and e, with no
  // anchor, on top.
  overlay.insert(entryWith("c"), /*below=*/b.get());
  overlay.insert(entryWith("d"), nullptr, /*above=*/b.get());
  overlay.insert(entryWith("e"));
  t.pump();
  EXPECT_EQ(order(t), (std::vector<std::string>{"a", "c", "b", "d", "e"}));
  EXPECT_EQ(&counter(t, "a"), stateOfA);
  b->remove();
  t.pump();
  EXPECT_FALSE(b->mounted());
  EXPECT_EQ(order(t), (std::vector<std::string>{"a", "c", "d", "e"}));
  EXPECT_EQ(&counter(t, "a"), stateOfA);
  // An anchor that has left the overlay is refused, and so is an entry that is already in it.
  EXPECT_THROW(overlay.insert(entryWith("x"), b.get()), StateError);
  EXPECT_THROW(overlay.insert(a), StateError);
}

TEST(Overlay, MarkNeedsBuildRebuildsOnlyThatEntry) {
  WidgetTester t;
  int label = 1;
  // The label is captured by reference, so the next build reads its new value. Assigning it
  // schedules nothing; markNeedsBuild does.
  auto a = OverlayEntry::create({.builder = [&](BuildContext&) { return Text(std::to_string(label)); }});
  auto b = entryWith("b");
  t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {a, b}}));
  int bBuilds = counter(t, "b").builds;
  label = 2;
  a->markNeedsBuild();
  t.pump();
  EXPECT_TRUE(t.any(find::text("2")));
  EXPECT_EQ(counter(t, "b").builds, bBuilds);
}

TEST(Overlay, OpaqueEntriesHideTheOnesBelowUnlessTheyKeepState) {
  WidgetTester t;
  auto kept = entryWith("kept", {.maintainState = true});
  auto dropped = entryWith("dropped");
  auto cover = entryWith("cover", {.opaque = true});
  t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {kept, dropped, cover}}));
  // Under the opaque cover, dropped is not built at all, while kept stays in the tree inside an
  // OffstageWidget.
  EXPECT_EQ(order(t), (std::vector<std::string>{"kept", "cover"}));
  EXPECT_TRUE(t.any(find::byType<OffstageWidget>()));
  cover->setOpaque(false);
  t.pump();
  EXPECT_EQ(order(t), (std::vector<std::string>{"kept", "dropped", "cover"}));
}

TEST(Overlay, IgnoringEntriesLetPointersThrough) {
  WidgetTester t;
  auto below = OverlayEntry::create({.builder = [](BuildContext&) {
    // The metadata must be a std::string, not a literal, because topMeta casts it back to exactly
    // that type.
    return MetaData({.metaData = std::string("below"), .behavior = HitTestBehavior::opaque, .child = SizedBox({})});
  }});
  auto above = OverlayEntry::create({.builder = [](BuildContext&) {
    return MetaData({.metaData = std::string("above"), .behavior = HitTestBehavior::opaque, .child = SizedBox({})});
  }});
  t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {below, above}}));
  // Returns the metadata of the first target in the hit path that has any, the topmost one, or an
  // empty string when none was hit.
  auto topMeta = [&] {
    HitTestResult hits = t.hitTestAt({10, 10});
    for (auto& entry : hits.path())
      if (auto* m = dynamic_cast<RenderMetaData*>(entry.target)) return std::any_cast<std::string>(m->metaData);
    return std::string();
  };
  EXPECT_EQ(topMeta(), "above");
  above->setIgnorePointer(true);
  t.pump();
  EXPECT_EQ(topMeta(), "below");
}

TEST(Overlay, OfFindsTheNearestOrTheRoot) {
  WidgetTester t;
  GlobalKey outerKey, innerKey;
  OverlayState *nearest = nullptr, *root = nullptr;
  // The probe sits under both overlays and stores what each lookup finds while pumpWidget builds
  // the tree.
  auto probe = OverlayEntry::create({.builder = [&](BuildContext& c) {
    nearest = &Overlay::of(c);
    root = &Overlay::of(c, true);
    return SizedBox({});
  }});
  auto host = OverlayEntry::create({.builder = [&](BuildContext&) {
    return make<Overlay>(OverlayProps{.initialEntries = {probe}, .key = innerKey});
  }});
  t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {host}, .key = outerKey}));
  EXPECT_EQ(nearest, innerKey.currentState<OverlayState>());
  EXPECT_EQ(root, outerKey.currentState<OverlayState>());
}

}  // namespace
}  // namespace ui
