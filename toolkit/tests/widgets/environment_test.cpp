// The window environment: text direction, media query, localizations, captured themes and scroll
// behaviour, as the standard widgets read them.
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/localizations.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace ui {
namespace {

// Mirroring is done about this width: an x in the left-to-right layout becomes 200 - x in the
// right-to-left one. The layout and pixel checks use both numbers as the window's size too.
constexpr double kWidth = 200, kHeight = 120;

// The key holds a std::string, and the lookups build theirs from one as well, so a box is matched
// by its text and not by the address of a literal.
WidgetRef block(const char* name, double w, double h, Color color) {
  return SizedBox({.width = w, .height = h, .child = Container({.color = color}), .key = ValueKey(std::string(name))});
}

// The same tree in a subtree of each direction: every keyed box of the rtl one must sit where the
// ltr one's mirror image sits, and the pixels must be the mirror image too.
struct MirrorCase {
  const char* name;
  // A factory rather than a widget, because the test calls it afresh for each locale it pumps.
  std::function<WidgetRef()> tree;
  // The keys of the boxes whose rectangles are compared; each one must appear in the tree, since
  // the test looks it up.
  std::vector<const char*> boxes;
};

// The lambdas capture the colours by value because they are called after this function has
// returned and its locals are gone.
std::vector<MirrorCase> mirrorCases() {
  const Color red(0xffff0000), green(0xff00ff00), blue(0xff0000ff);
  return {
      {"row at its start, with spacing",
       [=] { return Row({.spacing = 5, .children = {block("a", 30, 20, red), block("b", 40, 30, green)}}); },
       {"a", "b"}},
      {"row with an expanded child",
       [=] { return Row({.children = {block("a", 30, 20, red), Expanded({.child = block("b", 10, 30, green)})}}); },
       {"a", "b"}},
      {"column aligned to the start of the cross axis",
       [=] {
         // The column fills the 200 wide window, so start alignment shows: "a" covers x 0 to 30
         // left to right and 170 to 200 right to left.
         return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {block("a", 30, 20, red), block("b", 60, 20, blue)}});
       },
       {"a", "b"}},
      {"directional alignment",
       [=] { return Align({.alignment = AlignmentDirectional::centerStart(), .child = block("a", 30, 20, red)}); },
       {"a"}},
      {"directional padding",
       [=] {
         // The insets leave 200 - 10 - 50 = 140 of width, which "a" fills because it asks for 200.
         // It covers 10 to 150 left to right and 50 to 190 right to left. As it fills the width,
         // the fixed topLeft alignment doesn't disturb the mirroring.
         return Padding({.padding = EdgeInsetsDirectional::fromSTEB(10, 4, 50, 0),
                         .child = Align({.alignment = Alignment::topLeft(), .child = block("a", 200, 20, green)})});
       },
       {"a"}},
      {"stack at its start, positioned from the start and the end",
       [=] {
         // Measured from the start, "b" covers x 10 to 30 and mirrors to 170 to 190. Measured from
         // the end, "c" covers 145 to 195 and mirrors to 5 to 55; its size comes from the
         // positioning, 50 by 10, not from the 1 by 1 block.
         return Stack({.fit = StackFit::expand,
                       .children = {Align({.alignment = AlignmentDirectional::topStart(),
                                           .child = block("a", 30, 20, red)}),
                                    PositionedDirectional({.start = 10, .top = 40, .child = block("b", 20, 20, green)}),
                                    PositionedDirectional({.top = 70, .end = 5, .width = 50, .height = 10,
                                                           .child = block("c", 1, 1, blue)})}});
       },
       {"a", "b", "c"}},
      {"container with directional margin and alignment",
       [=] {
         // The margin follows the direction as well as the alignment: "a" covers x 20 to 50 left
         // to right and 150 to 180 right to left.
         return Container({.alignment = AlignmentDirectional::bottomStart(),
                           .margin = EdgeInsetsDirectional::fromSTEB(20, 0, 0, 0),
                           .child = block("a", 30, 20, red)});
       },
       {"a"}},
  };
}

// A locale's subtree: its direction comes from the localization scope, as in the application.
WidgetRef inLocale(const char* language, WidgetRef child) {
  return make<Localizations>(LocalizationsProps{.locale = {.languageCode = language}, .child = std::move(child)});
}

// Pins the tree to the window's top left corner at a known size, so rectangles from the tester can
// be mirrored about kWidth without subtracting an offset.
WidgetRef window(WidgetRef child) {
  return Align({.alignment = Alignment::topLeft(),
                .child = SizedBox({.width = kWidth, .height = kHeight, .child = std::move(child)})});
}

TEST(DirectionalityTest, HebrewAndArabicSubtreesMirrorTheLeftToRightLayoutAndPixels) {
  for (const MirrorCase& c : mirrorCases()) {
    SCOPED_TRACE(c.name);
    // One tester serves all three locales of a case, so the right-to-left trees are pumped over
    // the left-to-right one and the direction has to change in a tree that is already laid out.
    WidgetTester t({.size = {kWidth, kHeight}});
    t.pumpWidget(window(inLocale("en", c.tree())));
    // The English layout is the reference; its rectangles and image must be taken before the next
    // pump replaces it.
    std::map<std::string, Rect> ltr;
    for (const char* box : c.boxes) ltr[box] = t.getRect(find::byKey(ValueKey(std::string(box))));
    const Image ltrImage = t.renderImage();
    for (const char* language : {"he", "ar"}) {
      SCOPED_TRACE(language);
      t.pumpWidget(window(inLocale(language, c.tree())));
      for (const char* box : c.boxes) {
        // A mirrored box's left edge is the window's width minus the original's right edge. In the
        // spaced row "b" covers 35 to 75, so it must start at 200 - 75 = 125, with top and size
        // unchanged.
        const Rect l = ltr[box];
        EXPECT_EQ(t.getRect(find::byKey(ValueKey(std::string(box)))),
                  Rect::fromLTWH(kWidth - l.right, l.top, l.width(), l.height()))
            << box;
      }
      const Image rtlImage = t.renderImage();
      int differing = 0;
      // Pixel columns run from 0 to 199, so column x pairs with 199 - x, whereas edges pair with
      // 200 - x. Differences are counted and checked once, which gives one failure with a total
      // instead of up to 24000.
      for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x)
          if (rtlImage.pixel(x, y) != ltrImage.pixel(int(kWidth) - 1 - x, y)) ++differing;
      EXPECT_EQ(differing, 0);
    }
  }
}

// The columns with ink in a row of pixels of the image: [first, last], or {-1, -1}.
std::pair<int, int> inkColumns(const Image& image, const Rect& area) {
  // Walks the columns from left to right and leaves a column at its first inked pixel. Ink is any
  // pixel that is neither fully transparent nor exactly white, so the soft edges of glyphs count.
  // The area's right and bottom edges are excluded, and it must lie within the image.
  int first = -1, last = -1;
  for (int x = int(area.left); x < int(area.right); ++x)
    for (int y = int(area.top); y < int(area.bottom); ++y)
      if (image.pixel(x, y).alpha() > 0 && image.pixel(x, y) != Colors::white) {
        // The first inked column is stored once, while the last is overwritten by each later one.
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST(DirectionalityTest, TextAndTextFieldsStartAtTheRightInRightToLeftSubtrees) {
  struct Case {
    const char* language;
    const char* text;
    bool rtl;
  };
  for (Case c : {Case{"en", "Hello", false}, Case{"he", "\u05e9\u05dc\u05d5\u05dd", true},
                 Case{"ar", "\u0645\u0631\u062d\u0628\u0627", true}}) {
    SCOPED_TRACE(c.language);
    TextEditingController controller(c.text);  // outlives the tester
    WidgetTester t({.size = {kWidth, kHeight}});
    // Stretching gives the text the whole window's width, so the side it starts from is visible.
    // The field's border and fill are white so that they don't count as ink.
    t.pumpWidget(window(inLocale(
        c.language,
        Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {SizedBox({.height = 30, .child = Text(c.text, {.style = {.color = Colors::black}})}),
                             TextField({.controller = &controller, .borderColor = Colors::white,
                                        .fillColor = Colors::white, .key = ValueKey(1)})}}))));
    const Image image = t.renderImage();
    const auto [textFirst, textLast] = inkColumns(image, Rect::fromLTWH(0, 0, kWidth, 30));
    // Needed before the comparisons below: with no ink both columns are -1, which would pass the
    // left-to-right checks.
    ASSERT_GE(textFirst, 0);
    // Leaves a 3 pixel rim out of the scan, so that what is found comes from inside the field.
    const Rect field = t.getRect(find::byKey(ValueKey(1))).deflate(3);
    const auto [fieldFirst, fieldLast] = inkColumns(image, field);
    ASSERT_GE(fieldFirst, 0);
    // Plain text must reach within about 3 pixels of its starting edge and stay in that half of
    // the window. The field's text is held just to the correct half of the field, which leaves
    // room for an inset.
    if (c.rtl) {
      EXPECT_GT(textFirst, kWidth / 2);
      EXPECT_GE(textLast, kWidth - 3);
      EXPECT_GT(fieldFirst, field.center().dx);
    } else {
      EXPECT_LE(textFirst, 2);
      EXPECT_LT(textLast, kWidth / 2);
      EXPECT_LT(fieldLast, field.center().dx);
    }
  }
}

TEST(DirectionalityTest, AnExplicitDirectionWinsOverTheSubtrees) {
  WidgetTester t({.size = {kWidth, kHeight}});
  t.pumpWidget(window(make<Directionality>(
      TextDirection::rtl, Row({.textDirection = TextDirection::ltr, .children = {block("a", 30, 20, Colors::black)}}))));
  // Under the surrounding right-to-left direction the box would start at 200 - 30 = 170; the row's
  // own direction puts it at 0.
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(std::string("a")))).left, 0);
}

// Counts its builds and reads one thing of the media query.
class MediaProbe final : public StatelessWidget {
public:
  MediaProbe(std::function<void(BuildContext&)> read, int& builds) : read(std::move(read)), builds(builds) {}
  std::function<void(BuildContext&)> read;
  // The counter belongs to the test, which lets the const build() raise it and keeps the count
  // outside the widget. It must outlive the probe.
  int& builds;
  WidgetRef build(BuildContext& context) const override {
    ++builds;
    read(context);
    return SizedBox({});
  }
};

TEST(MediaQueryTest, AChangeRebuildsOnlyTheWidgetsThatReadWhatChanged) {
  WidgetTester t;
  int sizeBuilds = 0, brightnessBuilds = 0, allBuilds = 0, noneBuilds = 0;
  Size seenSize;
  Brightness seenBrightness = Brightness::light;
  // The probes are made once, so only a dependency can rebuild them.
  const WidgetRef probes = Column({.children = {
      make<MediaProbe>([&](BuildContext& c) { seenSize = MediaQuery::sizeOf(c); }, sizeBuilds),
      make<MediaProbe>([&](BuildContext& c) { seenBrightness = MediaQuery::platformBrightnessOf(c); }, brightnessBuilds),
      make<MediaProbe>([&](BuildContext& c) { (void)MediaQuery::of(c); }, allBuilds),
      make<MediaProbe>([](BuildContext&) {}, noneBuilds),
  }});
  MediaQueryData data{.size = {300, 200}};
  // Each pump makes a new MediaQuery around the same child reference, so the probes are not
  // rebuilt merely because their parent was replaced.
  t.pumpWidget(make<MediaQuery>(data, probes));
  EXPECT_EQ(seenSize, (Size{300, 200}));

  // The size stays the same here, so its probe remains at one build, while the brightness probe
  // and the one that reads the whole data go to two.
  data.platformBrightness = Brightness::dark;
  t.pumpWidget(make<MediaQuery>(data, probes));
  EXPECT_EQ(seenBrightness, Brightness::dark);
  EXPECT_EQ(sizeBuilds, 1);
  EXPECT_EQ(brightnessBuilds, 2);
  EXPECT_EQ(allBuilds, 2);

  // Now the reverse: brightness stays dark and its probe stays at two builds, while the size probe
  // reaches two and the whole-data probe three.
  data.size = {400, 200};
  t.pumpWidget(make<MediaQuery>(data, probes));
  EXPECT_EQ(seenSize, (Size{400, 200}));
  EXPECT_EQ(sizeBuilds, 2);
  EXPECT_EQ(brightnessBuilds, 2);
  EXPECT_EQ(allBuilds, 3);
  // This probe reads nothing from the media query, so its first build remains its sole one through
  // both changes.
  EXPECT_EQ(noneBuilds, 1);
}

TEST(MediaQueryTest, TheWindowFeedsItAndTextFollowsItsTextScaleUnlessItHasItsOwn) {
  WidgetTester t({.size = {300, 200}, .devicePixelRatio = 2});
  // Empty until the builder has run, so the assertion after the pump shows that it did before the
  // values are read.
  std::optional<MediaQueryData> seen;
  t.pumpWidget(Column({.children = {Builder({.builder = [&](BuildContext& c) {
                                      seen = MediaQuery::of(c);
                                      return SizedBox({});
                                    }}),
                                    Text("scaled", {.key = ValueKey(1)}),
                                    Text("own", {.textScaleFactor = 1, .key = ValueKey(2)})}}));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->size, (Size{300, 200}));
  EXPECT_EQ(seen->devicePixelRatio, 2);
  // Heights at the initial text scale, kept as the baseline for the comparison after scaling.
  const double normal = t.getSize(find::byKey(ValueKey(1))).height;
  const double ownNormal = t.getSize(find::byKey(ValueKey(2))).height;

  // Both settings change before a single pump. No new tree is supplied, so `seen` is refreshed
  // because the builder depends on the media query it read.
  t.setPlatformBrightness(Brightness::dark);
  t.setTextScaleFactor(2);
  t.pump();
  EXPECT_EQ(seen->platformBrightness, Brightness::dark);
  EXPECT_EQ(seen->textScaleFactor, 2);
  // Doubling the scale should roughly double the height, with a leeway of a fifth of the original:
  // from 16, anything from 28.8 to 35.2 passes. The second text sets its own factor, so its height
  // must not change at all.
  EXPECT_NEAR(t.getSize(find::byKey(ValueKey(1))).height, 2 * normal, normal * 0.2);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(2))).height, ownNormal);
}

struct Greeting {
  std::string text;
};

class GreetingDelegate final : public LocalizationsDelegate<Greeting> {
public:
  explicit GreetingDelegate(int& loads) : loads(loads) {}
  // Refers to the test's counter, so the const load() can raise it and the test can tell a new
  // load from a table that was kept.
  int& loads;
  // Decides by language code alone. The test's "de", "ar" and "fr" are refused, which is how it
  // gets locales without a table.
  bool isSupported(const Locale& locale) const override {
    return locale.languageCode == "en" || locale.languageCode == "he";
  }
  Future<std::shared_ptr<const Greeting>> load(const Locale& locale) const override {
    ++loads;
    // The future is already complete, so the greeting can be read after the one pump that show()
    // makes.
    return Future<std::shared_ptr<const Greeting>>::value(
        std::make_shared<const Greeting>(Greeting{locale.languageCode == "he" ? "shalom" : "hello"}));
  }
};

TEST(LocalizationsTest, ResourcesFollowTheLocaleAndStayForALocaleWithoutOne) {
  WidgetTester t;
  int loads = 0;
  auto delegate = std::make_shared<const GreetingDelegate>(loads);
  std::string greeting;
  std::optional<Locale> locale;
  TextDirection direction = TextDirection::ltr;
  // Each call pumps a Localizations in the same place with the same delegate, so what an earlier
  // call loaded can carry over to the next. The order of the calls below therefore matters. The
  // builder copies what it reads into the locals for the checks.
  auto show = [&](const char* language, std::optional<Locale> fallback = std::nullopt) {
    t.pumpWidget(make<Localizations>(LocalizationsProps{
        .locale = {.languageCode = language},
        .fallbackLocale = fallback,
        .delegates = {delegate},
        .child = Builder({.builder = [&](BuildContext& c) {
          const Greeting* g = Localizations::of<Greeting>(c);
          greeting = g ? g->text : "(none)";
          locale = Localizations::maybeLocaleOf(c);
          direction = Directionality::of(c);
          return SizedBox({});
        }})}));
  };
  // Nothing has been loaded and "de" is refused, so the lookup gives null and the builder records
  // "(none)"; the locale itself is still reported.
  show("de");
  EXPECT_EQ(greeting, "(none)");
  EXPECT_EQ(locale->languageCode, "de");
  show("he");
  EXPECT_EQ(greeting, "shalom");
  EXPECT_EQ(direction, TextDirection::rtl);
  show("ar");  // no table: the Hebrew one stays, the direction is Arabic's
  EXPECT_EQ(greeting, "shalom");
  EXPECT_EQ(direction, TextDirection::rtl);
  // Of the three locales shown so far just "he" is supported, so one load is expected; a second
  // would mean that "ar" had caused another.
  EXPECT_EQ(loads, 1);
  show("fr");
  EXPECT_EQ(direction, TextDirection::ltr);

  // Takes the Localizations out of the tree, and its loaded table with it. Without this the Hebrew
  // greeting would still be there and the fallback would not be put to the test.
  t.pumpWidget(SizedBox({}));
  show("fr", Locale{.languageCode = "en"});  // nothing loaded yet: the fallback's
  EXPECT_EQ(greeting, "hello");
}

// A theme that paints its colour behind whatever it is put around again.
class ColorTheme final : public InheritedTheme {
public:
  ColorTheme(Color color, WidgetRef child) : InheritedTheme(std::move(child)), color(color) {}
  const Color color;
  WidgetRef wrap(WidgetRef child) const override { return make<ColorTheme>(color, std::move(child)); }
  // Readers are notified when the colour differs, not whenever the widget is replaced. The cast
  // requires `old` to be a ColorTheme too.
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const ColorTheme&>(old).color != color;
  }
  static Color of(BuildContext& context) {
    // Finds the nearest ColorTheme above the given context and registers a dependency on it, so
    // the answer varies with where the caller sits in the tree. Without one the colour is white.
    const auto* theme = context.dependOnInheritedWidgetOfExactType<ColorTheme>();
    return theme ? theme->color : Colors::white;
  }
};

TEST(InheritedThemeTest, APopupShowsTheThemesCapturedAtItsAnchor) {
  WidgetTester t({.size = {300, 200}});
  // The first key reaches the navigator's state for pushing and popping, the second the element
  // from which the themes are captured.
  GlobalKey navKey, anchorKey;
  const Color outer(0xff0000ff), inner(0xffff0000);
  t.pumpWidget(make<ColorTheme>(
      outer, make<Navigator>(NavigatorProps{
                 .routes = {{"/", [&](BuildContext&) {
                               return make<ColorTheme>(
                                   inner, DefaultTextStyleScope({.style = {.fontSize = 30},
                                                                 .child = SizedBox({.width = 10, .height = 10,
                                                                                    .key = anchorKey})}));
                             }}},
                 .key = navKey})));
  // The colour is looked up through the popup's own context, not the anchor's. The 40 by 40 square
  // lies in the top left corner, so pixel (20, 20) is its middle.
  auto popupBody = [](BuildContext& c, double) {
    return Align({.alignment = Alignment::topLeft(),
                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .children = {SizedBox({.width = 40, .height = 40, .child = Container({.color = ColorTheme::of(c)})}),
                                                Text("menu", {.key = ValueKey(1)})}})});
  };
  auto& nav = *navKey.currentState<NavigatorState>();

  // Without capturing, the popup sees only what is above the navigator.
  (void)nav.push(std::make_shared<PopupRoute>(PopupRouteProps{.builder = popupBody}));
  // Lets the route's transition finish, so the pixel and the text height are read from the settled
  // popup.
  t.pumpAndSettle();
  EXPECT_EQ(t.renderImage().pixel(20, 20), outer);
  const double plainHeight = t.getSize(find::byKey(ValueKey(1))).height;
  // The first popup must be gone before the second is pushed, or two texts with key 1 could be in
  // the tree at once.
  nav.pop();
  t.pumpAndSettle();

  (void)nav.push(std::make_shared<PopupRoute>(PopupRouteProps{
      .builder = popupBody,
      .capturedThemes = InheritedTheme::capture(*anchorKey.currentElement(), &nav.context())}));
  // The capture runs from the anchor up to the navigator, so it takes in the inner colour and the
  // size 30 text style but not the outer theme, which lies above the navigator.
  t.pumpAndSettle();
  EXPECT_EQ(t.renderImage().pixel(20, 20), inner);
  EXPECT_GT(t.getSize(find::byKey(ValueKey(1))).height, plainHeight * 1.5) << "the anchor's text style came along";
}

class RefusingPhysics final : public ScrollPhysics {
public:
  using ScrollPhysics::ScrollPhysics;
  // Combining physics has to yield this type again, or the refusal below would be lost. The
  // ancestor is kept by joining it to this object's own parent chain.
  std::shared_ptr<const ScrollPhysics> applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const override {
    return std::make_shared<const RefusingPhysics>(buildParent(std::move(ancestor)));
  }
  bool shouldAcceptUserOffset(const ScrollPosition&) const override { return false; }
};

class RefusingBehavior final : public ScrollBehavior {
public:
  std::shared_ptr<const ScrollPhysics> getScrollPhysics() const override {
    // Puts the refusing physics in front of the default ones, which become its parent. The
    // temporary serves just to make the combined object that is returned.
    return RefusingPhysics().applyTo(ScrollBehavior::getScrollPhysics());
  }
};

TEST(ScrollConfigurationTest, ScrollViewsAskTheirSubtreesPhysicsBeforeMoving) {
  struct Case {
    const char* name;
    // Null means that the view is pumped without a ScrollConfiguration around it.
    std::shared_ptr<const ScrollBehavior> behavior;
    std::shared_ptr<const ScrollPhysics> own;
    double wheel;
    double expected;
  };
  // The content is 2000 high in a 300 high window, so the furthest offset is 1700 and a wheel step
  // of 5000 must stop there. The last two cases refuse through different routes, the inherited
  // behaviour and the view's own physics, and must both stay at 0.
  const std::vector<Case> cases = {
      {"default behaviour", nullptr, nullptr, 120, 120},
      {"clamped at the end", nullptr, nullptr, 5000, 2000 - 300},
      {"refused by the behaviour's physics", std::make_shared<RefusingBehavior>(), nullptr, 120, 0},
      {"refused by the view's own physics", nullptr, std::make_shared<RefusingPhysics>(), 120, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollController controller;  // outlives the tester
    WidgetTester t({.size = {200, 300}});
    WidgetRef view = make<Scrollable>(ScrollableProps{
        .controller = &controller,
        .physics = c.own,
        .viewportBuilder = [](BuildContext&, ScrollPosition& position, Size) {
          return make<ScrollViewportWidget>(ScrollViewportProps{
              .position = &position, .children = {SizedBox({.width = 200, .height = 2000})}});
        }});
    t.pumpWidget(c.behavior ? make<ScrollConfiguration>(c.behavior, view) : view);
    // The point lies inside the 200 by 300 window, so the wheel event lands on the view; a
    // positive vertical delta moves it towards the end.
    t.scrollAt({100, 100}, {0, c.wheel});
    t.pump();
    EXPECT_EQ(controller.offset(), c.expected);
  }
}

}  // namespace
}  // namespace ui
