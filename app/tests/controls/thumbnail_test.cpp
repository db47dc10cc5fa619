/*
 * Checks the page thumbnail tile against a fake picture source whose image a test supplies when it
 * likes. The tile listens to the source and rebuilds when it notifies, and each build passes the
 * current brightness back, which the fake logs. That log serves as a build counter, so tests can
 * tell which source a tile follows. The rest is read from the rendered picture, the badge's
 * measured size and the number's text style.
 */
#include "app/controls/thumbnail.h"

#include <gtest/gtest.h>

#include "app/tests/controls/controls_fixture.h"
#include "app/theme/colors.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_ex.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using ui::Brightness;
using ui::Color;
using namespace std::chrono_literals;

// A thumbnail of the service, as far as a tile sees it.
class FakeThumb final : public ThumbnailSource {
public:
  // The picture stays empty until load is called, which is the state in which a tile shows its
  // placeholder.
  explicit FakeThumb(int page, ui::Size size = {60, 80}) : page(page), _size(size) {}
  int pageIndex() const override { return page; }
  ui::Size size() const override { return _size; }
  ui::Image image() const override { return picture; }
  bool isDark() const override { return dark; }
  // Does not notify. A tile calls this while it builds, so a notice here would ask for another
  // build each time and spoil the counts taken from darkCalls.
  void setIsDark(bool d) override {
    darkCalls.push_back(d);
    dark = d;
  }
  std::string describe() const override { return "#" + std::to_string(page) + "/G0 /doc.pdf"; }

  // The picture is set before the notice, so a tile that rebuilds finds it in place. Called before
  // the tile is mounted, it has no listener yet and the first build already shows the picture.
  void load(Color color) {
    picture = ui::Image::blank(static_cast<int>(_size.width), static_cast<int>(_size.height), color);
    notifyListeners();
  }

  int page;
  ui::Image picture;
  bool dark = false;
  std::vector<bool> darkCalls;  // one per build of a tile on it

private:
  ui::Size _size;
};

class ThumbnailTest : public testing::ControlsTest {
protected:
  // Takes the properties by value, so a test names only what matters to it. The thumb argument
  // replaces whatever `p.thumb` held, and taps are counted unless the test brings its own onTap.
  ui::WidgetRef tile(std::shared_ptr<FakeThumb> thumb, ThumbnailProps p = {}) {
    p.thumb = std::move(thumb);
    if (!p.onTap) p.onTap = [this] { ++taps; };
    return ui::Padding({.padding = ui::EdgeInsets::all(20), .child = ui::make<Thumbnail>(std::move(p))});
  }
  ui::Rect tileRect() { return t.getRect(ui::find::byType<Thumbnail>()); }
  Color at(ui::Offset p) { return t.renderImage().pixel(static_cast<int>(p.dx), static_cast<int>(p.dy)); }
  // Inside the picture, clear of the badge.
  Color pictureColor() { return at(tileRect().topLeft() + ui::Offset{5, 5}); }
  // Reads 6 in from the badge's left end at half height, beside the centred number. Let the badge
  // finish its animation first if the exact colour matters.
  Color badgeColor() {
    const ui::Rect badge = t.getRect(ui::find::byKey(Thumbnail::badgeKey));
    return at({badge.left + 6, badge.center().dy});
  }

  // Gives the style in force at the place of the number's text. During the badge's animation this
  // may be a value in between, so tests settle first. The number must be on the screen.
  ui::TextStyle numberStyle(const std::string& number) { return ui::DefaultTextStyle::of(t.element(ui::find::text(number))); }

  int taps = 0;
};

TEST_F(ThumbnailTest, PlaceholdersAndPictureInLightAndDark) {
  struct Case {
    const char* name;
    int page;
    bool loaded;
    Brightness brightness;
    Color expected;
  };
  // The loading colour is translucent, so the expected pixel is that colour laid over white, not
  // the constant itself.
  const Color loadingOverWhite = testing::over(Thumbnail::kLoadingColor, ui::Colors::white);
  // A page of -1 stands for no page and gives the blank look, while page 3 without a picture gives
  // the loading colour. A loaded picture looks the same in both brightnesses: only the blank
  // background depends on the theme.
  const Case cases[] = {
      {"blank, light", -1, false, Brightness::light, ui::Colors::white},
      {"blank, dark", -1, false, Brightness::dark, testing::over(Translucent::black87, MyThemeManager::dark().cardColor)},
      {"loading, light", 3, false, Brightness::light, loadingOverWhite},
      {"loaded, light", 3, true, Brightness::light, Color(0xFFFF0000)},
      {"loaded, dark", 3, true, Brightness::dark, Color(0xFFFF0000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto thumb = std::make_shared<FakeThumb>(c.page);
    if (c.loaded) thumb->load(Color(0xFFFF0000));
    show(tile(thumb, {.showsPageNumber = false}), c.brightness);
    t.pumpAndSettle();
    EXPECT_EQ(tileRect().size(), (ui::Size{60, 80}));
    EXPECT_EQ(pictureColor(), c.expected);
    // Only the latest build counts here, since pumping may have built the tile more than once.
    EXPECT_EQ(thumb->darkCalls.back(), c.brightness == Brightness::dark);
  }
}

TEST_F(ThumbnailTest, ThePictureArrivesWhenTheThumbnailNotifies) {
  auto thumb = std::make_shared<FakeThumb>(0);
  show(tile(thumb, {.showsPageNumber = false}));
  EXPECT_NE(pictureColor(), Color(0xFF00FF00));
  thumb->load(Color(0xFF00FF00));
  t.pump();
  EXPECT_EQ(pictureColor(), Color(0xFF00FF00));
  // One build from mounting and one from the notice. A third would mean that something else makes
  // the tile rebuild.
  EXPECT_EQ(thumb->darkCalls.size(), 2u);  // each build tells the thumbnail the brightness
}

TEST_F(ThumbnailTest, ASelectedTileIgnoresTapsAndIsTinted) {
  auto thumb = std::make_shared<FakeThumb>(0);
  thumb->load(ui::Colors::white);
  show(tile(thumb, {.showsPageNumber = false}));
  t.tap(ui::find::byType<Thumbnail>());
  EXPECT_EQ(taps, 1);
  // The same source, now selected. The tap that follows must leave the count at the 1 reached
  // before.
  show(tile(thumb, {.selected = true, .showsPageNumber = false}));
  t.tap(ui::find::byType<Thumbnail>());
  EXPECT_EQ(taps, 1);
  const Color toggle = toggleableActiveColor(MyThemeManager::light());
  // An alpha of 85 out of 255 is one third, so over the white picture the toggle colour shows at a
  // third of its strength.
  EXPECT_TRUE(testing::near(pictureColor(), testing::over(toggle.withAlpha(85), ui::Colors::white)));
}

TEST_F(ThumbnailTest, TheBadgeShowsThePageNumberLargerWhenSelected) {
  auto thumb = std::make_shared<FakeThumb>(4, ui::Size{100, 130});
  // Page indexes start at 0 and the badge counts from 1, so index 4 is shown as "5".
  show(tile(thumb, {.pageIndex = 4}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.any(ui::find::text("5")));
  EXPECT_EQ(t.getSize(ui::find::byKey(Thumbnail::badgeKey)).width, 36);
  EXPECT_EQ(t.getCenter(ui::find::byKey(Thumbnail::badgeKey)), tileRect().center());
  EXPECT_EQ(numberStyle("5").fontSize, 14);
  EXPECT_EQ(numberStyle("5").color, ThemeEx::light().tertiaryTextColor);
  // Translucent, over the placeholder and the badge's own shadow.
  EXPECT_TRUE(testing::near(badgeColor(), testing::over(Thumbnail::kBadgeColor, testing::over(Thumbnail::kLoadingColor, ui::Colors::white)), 12));
  // The badge lets taps through to the tile.
  t.tapAt(t.getCenter(ui::find::byKey(Thumbnail::badgeKey)));
  EXPECT_EQ(taps, 1);
}

TEST_F(ThumbnailTest, ASelectedBadgeTakesTheToggleColourOnlyWhileItsScopeHasTheFocus) {
  // The nodes form two groups: `outside` sits beside the focus scope, `inside` shares the scope
  // with the tile. Focusing a neighbour is enough to change the badge, as the tile asks about its
  // scope and not about itself.
  auto thumb = std::make_shared<FakeThumb>(0, ui::Size{100, 130});
  ui::FocusNode inside{{.debugLabel = "inside"}};
  ui::FocusNode outside{{.debugLabel = "outside"}};
  const ThemeData light = MyThemeManager::light();
  show(ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                   .children = {ui::make<ui::FocusWidget>(ui::FocusProps{.focusNode = &outside, .child = ui::SizedBox({.width = 10, .height = 10})}),
                                ui::FocusScope({.child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                                                     .children = {ui::make<ui::FocusWidget>(ui::FocusProps{
                                                                                      .focusNode = &inside, .child = ui::SizedBox({.width = 10, .height = 10})}),
                                                                                  tile(thumb, {.selected = true})}})})}}));
  t.pumpAndSettle();
  EXPECT_EQ(t.getSize(ui::find::byKey(Thumbnail::badgeKey)).width, 48);
  EXPECT_EQ(numberStyle("1").fontSize, 20);
  EXPECT_EQ(numberStyle("1").color, ui::Colors::white);
  // Selected but without focus: the badge already has its larger size of 48 and white number, and
  // only its colour waits for the focus.
  EXPECT_EQ(badgeColor(), light.unselectedWidgetColor);
  inside.requestFocus();
  t.pumpAndSettle();
  EXPECT_EQ(badgeColor(), toggleableActiveColor(light));
  // The focus leaves the scope while the tile stays selected, so the colour has to fall back and
  // not stay as it was.
  outside.requestFocus();
  t.pumpAndSettle();
  EXPECT_EQ(badgeColor(), light.unselectedWidgetColor);
  t.pumpWidget(ui::SizedBox({}));  // before the nodes go
}

TEST_F(ThumbnailTest, TheBadgeGrowsOverThreeHundredMilliseconds) {
  auto thumb = std::make_shared<FakeThumb>(0, ui::Size{100, 130});
  showInPlace(tile(thumb));
  t.pumpAndSettle();
  // Updates the mounted tile instead of replacing it. A tile mounted as selected would have no
  // smaller badge to grow from.
  showInPlace(tile(thumb, {.selected = true}));
  t.pump(150ms);
  const double halfWay = t.getSize(ui::find::byKey(Thumbnail::badgeKey)).width;
  // Only required to lie strictly between 36 and 48, so the test holds whatever easing curve is
  // used.
  EXPECT_GT(halfWay, 36);
  EXPECT_LT(halfWay, 48);
  // Brings the total to exactly 300 ms. pumpAndSettle would hide an animation that runs too long.
  t.pump(150ms);
  EXPECT_EQ(t.getSize(ui::find::byKey(Thumbnail::badgeKey)).width, 48);
}

TEST_F(ThumbnailTest, AnotherThumbnailIsFollowedAndTheOldOneNoLonger) {
  auto first = std::make_shared<FakeThumb>(0), second = std::make_shared<FakeThumb>(1);
  showInPlace(tile(first, {.showsPageNumber = false}));
  showInPlace(tile(second, {.showsPageNumber = false}));
  // Both counts are taken after the switch, so the checks below see only builds caused by later
  // notices. The 1 for the first source shows that the switch did not build on it again.
  const size_t firstBuilds = first->darkCalls.size(), secondBuilds = second->darkCalls.size();
  EXPECT_EQ(firstBuilds, 1u);
  first->load(Color(0xFF0000FF));
  t.pump();
  // Neither count may move: the old source has no listener left, and its notice must not make the
  // tile rebuild on the new one.
  EXPECT_EQ(first->darkCalls.size(), firstBuilds);
  EXPECT_EQ(second->darkCalls.size(), secondBuilds);
  second->load(Color(0xFF00FF00));
  t.pump();
  EXPECT_EQ(second->darkCalls.size(), secondBuilds + 1);
  EXPECT_EQ(pictureColor(), Color(0xFF00FF00));
  // Gone from the tree, the tile hears nothing more.
  t.pumpWidget(ui::SizedBox({}));
  // The shared pointer held by the test keeps the source alive after the tile has gone, so the
  // notice is a real one with nobody left to hear it.
  second->load(Color(0xFF0000FF));
  t.pump();
  EXPECT_EQ(second->darkCalls.size(), secondBuilds + 1);
}

TEST_F(ThumbnailTest, Pictures) {
  // This source backs two of the four tiles, the first and the last, while the sources stay
  // outside the lambda so that it only builds widgets. The row shows in turn a loaded picture, a
  // selected tile still loading, a flat blank one and a flat one without its number.
  auto loaded = std::make_shared<FakeThumb>(0, ui::Size{80, 104});
  loaded->load(ui::Colors::white);
  auto loading = std::make_shared<FakeThumb>(1, ui::Size{80, 104});
  auto blank = std::make_shared<FakeThumb>(-1, ui::Size{80, 104});
  snapshot("thumbnails", [&] {
    return ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                    .children = {tile(loaded, {.pageIndex = 0}), tile(loading, {.pageIndex = 1, .selected = true}),
                                 tile(blank, {.pageIndex = 2, .flat = true}), tile(loaded, {.pageIndex = 3, .flat = true, .showsPageNumber = false})}});
  });
}

}  // namespace
}  // namespace vellora
