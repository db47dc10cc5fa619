#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

class Theme : public InheritedWidget {
public:
  Theme(int value, int unrelated, WidgetRef child) : InheritedWidget(std::move(child)), value(value), unrelated(unrelated) {}
  const int value;
  const int unrelated;  // changes to it do not notify
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const Theme&>(old).value != value;
  }
};

struct Counts {
  int builds = 0;
  int dependencyChanges = 0;
};

// Reads the theme either with a dependency or without one.
class Reader : public StatefulWidget {
public:
  Reader(Counts* counts, bool depend) : counts(counts), depend(depend) {}
  Counts* counts;
  bool depend;
  std::unique_ptr<StateBase> createState() const override;
};

class ReaderState : public State<Reader> {
public:
  int seen = -1;
  WidgetRef build(BuildContext& context) override {
    ++widget().counts->builds;
    const Theme* theme = widget().depend ? context.dependOnInheritedWidgetOfExactType<Theme>()
                                         : context.getInheritedWidgetOfExactType<Theme>();
    seen = theme ? theme->value : -1;
    return Text(std::to_string(seen));
  }

protected:
  void didChangeDependencies() override { ++widget().counts->dependencyChanges; }
};

std::unique_ptr<StateBase> Reader::createState() const { return std::make_unique<ReaderState>(); }

// A child that stays the same widget object across parent rebuilds, as a cached subtree does,
// so only a dependency can rebuild it.
TEST(Inherited, DependentsRebuildWhenTheWidgetSaysItChanged) {
  Counts dep, nodep;
  WidgetRef readers = Column({.children = {make<Reader>(&dep, true), make<Reader>(&nodep, false)}});
  WidgetTester t;
  t.pumpWidget(make<Theme>(1, 0, readers));
  EXPECT_EQ(dep.builds, 1);
  EXPECT_EQ(dep.dependencyChanges, 1);  // the first, from initState's turn

  t.pumpWidget(make<Theme>(1, 7, readers));  // no notification
  EXPECT_EQ(dep.builds, 1);

  t.pumpWidget(make<Theme>(2, 7, readers));
  EXPECT_EQ(dep.builds, 2);
  EXPECT_EQ(dep.dependencyChanges, 2);
  EXPECT_TRUE(t.any(find::text("2")));
  // The lookup without a dependency was not rebuilt and still shows the old value.
  EXPECT_EQ(nodep.builds, 1);
  EXPECT_TRUE(t.any(find::text("1")));
}

TEST(Inherited, NearestAncestorWinsAndMissingGivesNull) {
  Counts c;
  WidgetTester t;
  t.pumpWidget(make<Theme>(1, 0, make<Theme>(5, 0, make<Reader>(&c, true))));
  EXPECT_TRUE(t.any(find::text("5")));
  t.pumpWidget(make<Reader>(&c, true));
  EXPECT_TRUE(t.any(find::text("-1")));
}

TEST(Inherited, RemovedDependentsAreNotNotified) {
  Counts c;
  WidgetTester t;
  t.pumpWidget(make<Theme>(1, 0, make<Reader>(&c, true)));
  t.pumpWidget(make<Theme>(1, 0, SizedBox({})));
  t.pumpWidget(make<Theme>(2, 0, SizedBox({})));  // must not touch the gone reader
  EXPECT_EQ(c.builds, 1);
}

TEST(Inherited, DefaultTextStyleReachesText) {
  WidgetTester t;
  t.pumpWidget(DefaultTextStyleScope({.style = {.fontSize = 40.0}, .child = Center({.child = Text("Hg")})}));
  double big = t.getSize(find::text("Hg")).height;
  t.pumpWidget(DefaultTextStyleScope({.style = {.fontSize = 10.0}, .child = Center({.child = Text("Hg")})}));
  double small = t.getSize(find::text("Hg")).height;
  EXPECT_GT(big, small * 3);
}

}  // namespace
}  // namespace ui
