// The attribute inspector and its controls over attribute sets kept in a map, with the engine's
// faces from the scripted engine: which sections show, the quick colours and the palette, the
// thickness slider's scale, the ending switches, the font family menu with its recent families,
// the size field and the bold, italic and alignment buttons; and pictures for a person to review.
#include "app/controls/attribute_inspector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/base/string_ex.h"
#include "app/theme/svg_icon.h"
#include "app/controls/attribute_controls.h"
#include "app/controls/font_controls.h"
#include "app/controls/my_button.h"
#include "app/controls/my_popup.h"
#include "app/controls/my_popup_menu.h"
#include "app/pdf/face_manager.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_ex.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image.h"
#include "toolkit/services/characters.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/slider.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using K = ui::LogicalKeyboardKey;

// FreeText and Text share a label and differ in key and handler, so messages that must tell the
// kinds apart need more than the label.
const ElementType kLine{"Line", "Line", "line", std::nullopt, "insertLine", "ANNOTATION"};
const ElementType kFreeText{"FreeText", "Text", "text-format-1", std::nullopt, "insertText", "ANNOTATION"};
const ElementType kInk{"Ink", "Pen", "content-ink-pen", std::nullopt, "insertInk", "ANNOTATION"};
const ElementType kLink{"Link", "Link", "hyperlink-3", std::nullopt, "insertLink", "ANNOTATION"};
const ElementType kTextBlock{"Text", "Text", "text-1", std::nullopt, "editText", "CONTENT"};
const ElementType kImage{"Image", "Image", "image", std::nullopt, "editImage", "CONTENT"};
const ElementType kRedact{"Redact", "Redact", "hyperlink-3", std::nullopt, "editRedact", "CONTENT"};

// Every attribute under its usual key in a map; records each write.
class MapAttributes final : public AttributeSet {
public:
  // The base class is built before "map", so PropSource can only be given the address here;
  // nothing may read through it until the constructor has finished.
  MapAttributes(const ElementType& kind, std::vector<Attribute> inspectable, ui::Json values = ui::Json::object())
      : AttributeSet(kind, PropSource(&map)), map(std::move(values)), _inspectable(std::move(inspectable)) {}
  ui::Json getValue(Attribute attribute) const override { return map[attributeName(attribute)]; }
  std::vector<Attribute> inspectable() const override { return _inspectable; }
  // Gives the values in the order they were written, repeats included, so a test can tell one
  // write from several.
  std::vector<ui::Json> writesOf(Attribute attribute) const {
    std::vector<ui::Json> out;
    for (const auto& [a, v] : writes)
      if (a == attribute) out.push_back(v);
    return out;
  }

  ui::Json map;
  std::vector<std::pair<Attribute, ui::Json>> writes;

protected:
  // The value is copied into the record before it is moved into the source. The result names only
  // the key that changed, with what the source returned for it.
  ui::Json setValueImpl(Attribute attribute, ui::Json value) override {
    writes.emplace_back(attribute, value);
    const std::string key = attributeName(attribute);
    return ui::Json::object({{key, source.set(key, std::move(value))}});
  }

private:
  std::vector<Attribute> _inspectable;
};

ui::Json face(const std::string& family, const std::string& name, bool bold = false, bool italic = false) {
  return ui::Json::object({{"family", family}, {"name", name}, {"bold", bold}, {"italic", italic}});
}

// Gives each test a window, a running tracer, a processor and a scripted set of fonts. Tests make
// attribute sets through the helpers, put a control on screen with show() or showInspector(), then
// act through the tester and look at the set's map and its recorded writes.
class InspectorTest : public testing::EngineViewTest {
protected:
  InspectorTest() : EngineViewTest("inspector") {
    win();  // the tracer stores through the window's channel
    tracer().start();
    processor().init();
    pump();
    ui::Json faces = ui::Json::array();
    // The gaps in this list matter to the tests: Helvetica has all four styles, Times has no
    // italic, Courier has a single face, and Zapf has two faces of which neither is bold or
    // italic.
    for (ui::Json f : {face("Helvetica", "Helvetica"), face("Helvetica", "Helvetica-Bold", true),
                       face("Helvetica", "Helvetica-Oblique", false, true), face("Helvetica", "Helvetica-BoldOblique", true, true),
                       face("Times", "Times-Roman"), face("Times", "Times-Bold", true), face("Courier", "Courier"),
                       face("Zapf", "Zapf"), face("Zapf", "Zapf Light")}) {
      faces.push_back(f);
    }
    // Both answers are in place before any test body runs, so the first view that needs the faces
    // finds them.
    engine->answer("/IsAvailableFacesInited", ui::Json::object({{"inited", true}}));
    engine->answer("/LoadAvailableFaces", ui::Json::object({{"faces", faces}}));
  }
  // Runs before the members are destroyed, so the views are gone while the sets they point to
  // still exist.
  ~InspectorTest() override { unmount(); }

  // Sets the fixture keeps until the views have gone.
  MapAttributes* lineSet(ui::Json values = ui::Json::parse(R"({"color": 4294922834, "thickness": 2})")) {
    return keep(std::make_unique<MapAttributes>(kLine, std::vector{Attribute::color, Attribute::thickness, Attribute::ending}, std::move(values)));
  }

  MapAttributes* freeTextSet(const std::string& face, const std::string& align = "left") {
    ui::Json values = ui::Json::object({{"color", static_cast<std::int64_t>(0xFF000000)},
                                        {"text", ui::Json::object({{"face", face}, {"fontSize", 14.0}, {"align", align}})}});
    return keep(std::make_unique<MapAttributes>(kFreeText, std::vector{Attribute::color, Attribute::text}, std::move(values)));
  }
  // The fixture owns the set; the returned pointer stays valid until the fixture is destroyed,
  // even when the vector grows, because only the owning pointers move.
  MapAttributes* keep(std::unique_ptr<MapAttributes> set) {
    _sets.push_back(std::move(set));
    return _sets.back().get();
  }

  // `content` at the top left of the root navigator's page, on the floating surfaces' theme.
  void show(const std::function<ui::WidgetRef()>& content, ui::Brightness brightness = ui::Brightness::light) {
    auto theme = std::make_shared<const ThemeData>(MyThemeManager::overlay(brightness));
    const ui::Color background = theme->extension<MyOverlayTheme>()->backgroundColor;
    tester.pumpWidget(ui::make<Theme>(
        theme, ui::Shortcuts({.shortcuts = ui::defaultShortcuts(),
                              .child = ui::Actions({.actions = ui::defaultActions(),
                                                    .child = ui::make<ui::Navigator>(ui::NavigatorProps{
                                                        .routes = {{"/", [this, content, background](ui::BuildContext& context) {
                                                                      // Remembers the context of the page built last,
                                                                      // which topRouteName() needs to find the navigator.
                                                                      page = &context;
                                                                      return ui::Container({.alignment = ui::Alignment::topLeft(),
                                                                                            .color = background,
                                                                                            .child = content()});
                                                                    }}},
                                                        .key = ui::ValueKey(++_shown)})})})));
    pump(1s);
  }
  // The view keeps a pointer to the set. A test that passes a local set must call unmount() before
  // that set goes out of scope.
  void showInspector(AttributeSet& set, std::optional<std::string> title = std::nullopt) {
    show([&set, title] { return ui::make<AttributeInspector>(AttributeInspectorProps{.title = title, .attributes = &set}); });
  }
  AttributeInspectorState& inspector() { return tester.state<AttributeInspectorState>(ui::find::byType<AttributeInspector>()); }
  std::vector<std::string> sectionTitles() {
    std::vector<std::string> out;
    for (ui::Element* e : tester.findAll(ui::find::byType<UISectionHeader>()))
      out.push_back(static_cast<const UISectionHeader&>(e->widget()).props.title);
    return out;
  }
  void tapKey(const std::string& key) {
    tester.tap(ui::find::byKey(ui::ValueKey(key)));
    settle();
  }
  // Past every animation a tap starts.
  void settle() {
    pump();
    pump(400ms);
  }
  // A missing decoration and a decoration without a colour both count as transparent, so a button
  // that is not selected compares the same either way.
  ui::Color backgroundOf(const std::string& key) {
    const auto& box = tester.widget<ui::ContainerWidget>(ui::find::byKey(ui::ValueKey(key)));
    return box.props.decoration && box.props.decoration->color ? *box.props.decoration->color : ui::Colors::transparent;
  }
  // A button counts as enabled when it has a handler. If the label does not match exactly one
  // button the check fails, and with no match the result is false instead of a bad access.
  bool enabled(const std::string& label) {
    auto found = tester.findAll(ui::find::byWidgetPredicate(label, [&](const ui::Widget& w) {
      auto* button = dynamic_cast<const MyIconButton*>(&w);
      return button && button->props.debugLabel == label;
    }));
    EXPECT_EQ(found.size(), 1u) << label;
    return !found.empty() && static_cast<bool>(static_cast<const MyIconButton&>(found[0]->widget()).props.onPressed);
  }
  std::string faceName(const MapAttributes& set) { return set.map["text"]["face"].stringOr("-"); }
  // The last entry of the history is the route on top, so this tells whether a popup is open
  // ("popup/inspector") or only the page ("/"). It needs an earlier show().
  std::string topRouteName() {
    return ui::Navigator::of(*page).history().back()->settings().name;
  }
  ui::TextEditingController& sizeField() {
    return *tester.widget<ui::TextFieldWidget>(ui::find::byType<ui::TextFieldWidget>()).props.controller;
  }

  ui::BuildContext* page = nullptr;

private:
  int _shown = 0;
  std::vector<std::unique_ptr<MapAttributes>> _sets;
};

// Goes through one set of each kind and compares the section titles in tree order. For links,
// images and redactions no section shows even if the set lists a colour, and an attribute without
// a section, such as the rectangle of the ink set, is passed over.
TEST_F(InspectorTest, SectionsFollowTheSetsKind) {
  struct Case {
    const ElementType* kind;
    std::vector<Attribute> inspectable;
    std::vector<std::string> titles;
  } cases[] = {
      {&kLink, {}, {}},
      {&kImage, {Attribute::color}, {}},
      {&kRedact, {Attribute::color, Attribute::thickness}, {}},
      {&kLine, {Attribute::color, Attribute::thickness, Attribute::ending}, {"COLOR", "THICKNESS", "ENDING"}},
      {&kInk, {Attribute::rect, Attribute::color, Attribute::thickness}, {"COLOR", "THICKNESS"}},
      {&kFreeText, {Attribute::color, Attribute::text}, {"COLOR", "FONT"}},
      // A text block shows colour and font whatever its set lists.
      {&kTextBlock, {Attribute::thickness}, {"COLOR", "FONT"}},
  };
  for (const Case& c : cases) {
    // Key and handler together, because a label such as "Text" stands for two of the kinds.
    SCOPED_TRACE(c.kind->key + "/" + c.kind->handler);
    MapAttributes set(*c.kind, c.inspectable,
                      ui::Json::parse(R"({"color": 4278190080, "thickness": 1, "text": {"face": "Courier", "fontSize": 12}})"));
    showInspector(set, c.kind->label);
    EXPECT_EQ(sectionTitles(), c.titles);
    EXPECT_TRUE(tester.any(ui::find::text(ui::toUpperCase(c.kind->label)))) << "the tag always shows";
    // The set lives only for this pass of the loop, so its view has to go first.
    unmount();
  }
}

TEST_F(InspectorTest, TheFifthColourButtonShowsTheLastColourSetOutsideTheQuickOnes) {
  auto set = lineSet();
  showInspector(*set);
  // The set starts with a quick colour, so there is no custom colour to remember yet and the
  // button shows its initial grey.
  EXPECT_EQ(inspector().customColor(), 0xFF9E9E9Eu) << "a quick colour leaves the grey";
  set->setValue(Attribute::color, static_cast<std::int64_t>(0xFF123456));
  pump();
  EXPECT_EQ(inspector().customColor(), 0xFF123456u);
  set->setValue(Attribute::color, static_cast<std::int64_t>(kHighFrequencyColors[2]));
  pump();
  EXPECT_EQ(inspector().customColor(), 0xFF123456u) << "a quick colour does not replace it";

  // The current colour's button wears the ring.
  const auto ring = [&](const std::string& key) {
    const auto& box = tester.widget<ui::ContainerWidget>(ui::find::byKey(ui::ValueKey(key)));
    return box.props.decoration->border->top->color;
  };
  // Alpha 102 is 40 percent of 255. Buttons that are not current keep a border that is fully
  // transparent, so exactly one of these three shows a ring.
  EXPECT_EQ(ring("quick_color_2").alpha(), 102);
  EXPECT_EQ(ring("quick_color_0"), ui::Colors::transparent);
  EXPECT_EQ(ring("custom_color"), ui::Colors::transparent);
}

// `top` painted over the opaque `bottom`.
ui::Color over(ui::Color top, ui::Color bottom) {
  const double a = top.opacity();
  // Mixes one channel by the top colour's opacity. Black at alpha 102 over white gives 0 * 0.4 +
  // 255 * 0.6 = 153.
  const auto mix = [a](int t, int b) { return static_cast<int>(std::lround(t * a + b * (1 - a))); };
  return ui::Color::fromARGB(255, mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// WCAG's contrast ratio of two opaque colours.
double contrast(ui::Color a, ui::Color b) {
  // Each channel is turned from its sRGB value into linear light before the weights are applied;
  // weighting the raw values would give a different ratio.
  const auto luminance = [](ui::Color c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top of the fraction, so the order of the arguments does not matter.
  // Black and white give 1.05 / 0.05 = 21, and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ring of the current quick colour stands out from the floating panel in both window themes,
// as much as a control's outline must (3:1).
TEST_F(InspectorTest, TheCurrentColoursRingStandsOutFromThePanelInBothThemes) {
  for (ui::Brightness brightness : {ui::Brightness::light, ui::Brightness::dark}) {
    SCOPED_TRACE(brightness == ui::Brightness::light ? "light" : "dark");
    auto set = lineSet(ui::Json::object({{"color", static_cast<std::int64_t>(kHighFrequencyColors[1])}}));
    show([set] { return ui::make<AttributeInspector>(AttributeInspectorProps{.attributes = set}); }, brightness);
    const ui::Color panel = MyThemeManager::overlay(brightness).extension<MyOverlayTheme>()->backgroundColor;
    const ui::Color ring =
        tester.widget<ui::ContainerWidget>(ui::find::byKey(ui::ValueKey("quick_color_1"))).props.decoration->border->top->color;
    EXPECT_EQ(ring.alpha(), 102);
    // The ring is translucent, so it is first blended with the panel; comparing its raw colour
    // would measure something that is not seen on screen.
    EXPECT_GE(contrast(over(ring, panel), panel), 3.0) << std::hex << ring.value << " on " << panel.value;
  }
}

TEST_F(InspectorTest, TappingAColourSetsItAndClosesThePopupButTheCurrentOneDoesNothing) {
  auto set = lineSet();
  ui::BuildContext* anchor = nullptr;
  show([&] {
    return ui::Builder({.builder = [&](ui::BuildContext& context) {
      // The popup needs a context inside the tree to attach to, and one exists only while the page
      // is built, so it is caught here for use after show() returns.
      anchor = &context;
      return ui::SizedBox({.width = 40, .height = 20});
    }});
  });
  ui::unawaited(MyPopup::popup([&](ui::BuildContext&) { return ui::make<AttributeInspector>(AttributeInspectorProps{.attributes = set}); },
                               *anchor, "inspector"));
  settle();
  ASSERT_EQ(topRouteName(), "popup/inspector");

  tapKey("quick_color_0");  // red accent, the current colour
  // The popup stays open as well: a tap on the current colour neither writes nor closes.
  EXPECT_TRUE(set->writesOf(Attribute::color).empty());
  EXPECT_EQ(topRouteName(), "popup/inspector");

  tapKey("quick_color_3");
  // One single write, then the popup's route is gone and the page is on top again.
  EXPECT_EQ(set->writesOf(Attribute::color), std::vector<ui::Json>{ui::Json(static_cast<std::int64_t>(0xFF448AFF))});
  EXPECT_EQ(topRouteName(), "/");
}

TEST_F(InspectorTest, ThePalettePicksAColourClosesAndKeepsItOnTheFifthButton) {
  auto set = lineSet();
  showInspector(*set);
  // A closed palette may be absent or present with no height; either counts as hidden.
  EXPECT_FALSE(tester.any(ui::find::byType<UIColorPalette>()) && tester.getSize(ui::find::byKey(ui::ValueKey("palette"))).height > 0);
  tapKey("palette_toggle");
  EXPECT_TRUE(inspector().showsPalette());
  EXPECT_EQ(tester.getSize(ui::find::byKey(ui::ValueKey("palette"))).height, AttributeInspector::kPaletteHeight);

  // A palette colour: the second swatch of the blue row.
  const ui::Rect palette = tester.getRect(ui::find::byType<UIColorPalette>());
  // There are six rows of five swatches, each 16 wider than the swatch itself. The middle column
  // lies on the centre line, so one width to the left is the second swatch, and 2.5 row heights
  // down is the middle of the third row.
  const double rowHeight = palette.height() / 6, swatchWidth = UIColorPalette::kSwatchSize + 16;
  tester.tapAt({palette.center().dx - swatchWidth, palette.top + rowHeight * 2.5});
  settle();
  EXPECT_EQ(set->writesOf(Attribute::color), std::vector<ui::Json>{ui::Json(static_cast<std::int64_t>(0xFF1976D2))});
  EXPECT_FALSE(inspector().showsPalette());
  // The chosen blue is not one of the quick colours, so the fifth button takes it over.
  EXPECT_EQ(inspector().customColor(), 0xFF1976D2u);
  EXPECT_EQ(tester.getSize(ui::find::byKey(ui::ValueKey("palette"))).height, 0);
}

TEST(ColorPaletteTable, SixRowsOfFiveFromDarkToLight) {
  EXPECT_EQ(kPaletteColors[0][0], ui::Color(0xFFB71C1C));
  EXPECT_EQ(kPaletteColors[0][4], ui::Color(0xFFFFCDD2));
  EXPECT_EQ(kPaletteColors[4][2], ui::Color(0xFF9C27B0));
  EXPECT_EQ(kPaletteColors[5], (std::array<ui::Color, 5>{ui::Color(0xFFFFFFFF), ui::Color(0x8AFFFFFF), ui::Color(0x42000000),
                                                         ui::Color(0x8A000000), ui::Color(0xFF000000)}));
  for (const auto& row : kPaletteColors) {
    // The last row is left out of the order check: it runs from white through translucent tones to
    // black. The address comparison works because "row" is a reference into the table.
    for (std::size_t i = 0; i + 1 < row.size() && &row != &kPaletteColors[5]; ++i) {
      // Integer weights are enough here, since only the order of the two results counts and not
      // their scale.
      const auto luminance = [](ui::Color c) { return c.red() * 299 + c.green() * 587 + c.blue() * 114; };
      EXPECT_LT(luminance(row[i]), luminance(row[i + 1])) << "darkest first";
    }
  }
}

TEST_F(InspectorTest, ThePaletteChecksTheSelectedColourAndReportsEveryPick) {
  std::vector<ui::Color> picked;
  // Counts the check icons in the whole tree, so it finds a second mark as well as a missing one.
  const auto checks = [&] { return tester.findAll(ui::find::byWidgetPredicate("check", [](const ui::Widget& w) {
                                                    auto* icon = dynamic_cast<const SVGIcon*>(&w);
                                                    return icon && icon->props.name == "check-1";
                                                  })).size(); };
  show([&] { return ui::make<UIColorPalette>(UIColorPaletteProps{.color = ui::Color(0xFF123456), .onChanged = [&](ui::Color c) { picked.push_back(c); }}); });
  EXPECT_EQ(checks(), 0u) << "a colour outside the table shows no check mark";
  show([&] { return ui::make<UIColorPalette>(UIColorPaletteProps{.color = ui::Color(0xFFB71C1C), .onChanged = [&](ui::Color c) { picked.push_back(c); }}); });
  EXPECT_EQ(checks(), 1u);
  const ui::Rect palette = tester.getRect(ui::find::byType<UIColorPalette>());
  // The first swatch is two columns left of the centre, and a twelfth of the height is half of one
  // of the six rows, which puts the tap in the middle of the first row.
  const ui::Offset first{palette.center().dx - 2 * (UIColorPalette::kSwatchSize + 16), palette.top + palette.height() / 12};
  tester.tapAt(first);
  settle();
  // The palette still gets the same colour from its parent, so the second tap hits a swatch that
  // is already checked. Ignoring the current colour is left to the inspector.
  tester.tapAt(first);
  settle();
  EXPECT_EQ(picked, (std::vector<ui::Color>{ui::Color(0xFFB71C1C), ui::Color(0xFFB71C1C)})) << "the selected colour again still reports";
}

// Above 1 the remaining 70 percent of the travel covers 1 to 20, so a value v sits at 0.3 + 0.7 *
// (v - 1) / 19. For 3 that is about 0.374. The other way round, position 0.5 gives 1 + 0.2 / 0.7 *
// 19, about 6.43.
TEST(NonLinearScale, TheFirstThirtyPercentCoversZeroToOne) {
  struct Case {
    // Values outside 0 to 20 are held at the nearer end: 25 and infinity give 1, and -2 gives 0.
    // NaN also gives 0, so a slider never receives a position that is not a number.
    double value, position;
  } cases[] = {{0, 0}, {0.5, 0.15}, {1, 0.3}, {3, 0.3 + 0.7 * 2 / 19}, {5, 0.3 + 0.7 * 4 / 19}, {20, 1}, {25, 1}, {-2, 0}, {NAN, 0}, {INFINITY, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_NEAR(nonLinearSliderPosition(c.value), c.position, 1e-12);
  }
  EXPECT_NEAR(nonLinearSliderPosition(3), 0.374, 0.001);
  EXPECT_NEAR(nonLinearSliderValue(0.5), 6.43, 0.005);
  EXPECT_NEAR(nonLinearSliderValue(0.15), 0.5, 1e-12);
  EXPECT_NEAR(nonLinearSliderValue(1), 20, 1e-12);
  // The two functions must be inverses on both sides of the bend at 1; otherwise a thumb would
  // jump when its own value comes back to it.
  for (double v : {0.0, 0.25, 1.0, 2.0, 7.5, 19.0}) EXPECT_NEAR(nonLinearSliderValue(nonLinearSliderPosition(v)), v, 1e-9);
  EXPECT_EQ(pointsLabel(2), "2.0 pt");
  EXPECT_EQ(pointsLabel(1.5), "1.5 pt");
}

TEST_F(InspectorTest, TheThicknessShowsWithOneDecimalAndTheSliderWritesEveryValueWhileDragging) {
  auto set = lineSet();
  showInspector(*set);
  EXPECT_TRUE(tester.any(ui::find::text("2.0 pt")));
  EXPECT_NEAR(tester.widget<ui::Slider>(ui::find::byType<ui::Slider>()).props.value, nonLinearSliderPosition(2), 1e-12);

  const ui::Rect track = tester.getRect(ui::find::byType<ui::Slider>());
  // The drag starts at the slider's centre, so a quarter of the width to the right still ends on
  // the track.
  const double dx = track.width() / 4;
  tester.drag(ui::find::byType<ui::Slider>(), {dx, 0});
  pump();
  const std::vector<ui::Json> written = set->writesOf(Attribute::thickness);
  ASSERT_GE(written.size(), 2u) << "every value while dragging";
  const double thumb = 7;
  // The thumb's centre can travel only between points 7 in from each side, so those 14 are taken
  // off the width. For a slider 214 wide the end is (107 + 53.5 - 7) / 200 = 0.7675, which stands
  // for about 13.7 points.
  const double end = (track.center().dx + dx - track.left - thumb) / (track.width() - 2 * thumb);
  EXPECT_NEAR(written.back().asDouble(), nonLinearSliderValue(end), 1e-9);
  EXPECT_TRUE(tester.any(ui::find::text(pointsLabel(written.back().asDouble()))));
  // The drag goes one way only, so the values must never step back.
  for (std::size_t i = 1; i < written.size(); ++i) EXPECT_GE(written[i].asDouble(), written[i - 1].asDouble());
}

TEST_F(InspectorTest, TheSliderReportsValuesOnTheNonLinearScale) {
  std::vector<double> changed, ended;
  show([&] {
    // At 214 wide the travel is 200 after the 7 on each side. The value passed in stays 0.5
    // throughout, so the result has to be read from the callbacks.
    return ui::SizedBox({.width = 214, .child = ui::make<NonLinearSlider>(NonLinearSliderProps{
                                             .value = 0.5,
                                             .onChanged = [&](double v) { changed.push_back(v); },
                                             .onChangeEnd = [&](double v) { ended.push_back(v); }})});
  });
  EXPECT_NEAR(tester.widget<ui::Slider>(ui::find::byType<ui::Slider>()).props.value, 0.15, 1e-12);
  tester.tap(ui::find::byType<ui::Slider>());  // the middle of the travel
  pump();
  ASSERT_FALSE(changed.empty());
  // A tap in the middle is position 0.5. A linear scale from 0 to 20 would give 10 here.
  EXPECT_NEAR(changed.back(), 6.43, 0.005);
  ASSERT_FALSE(ended.empty());
  EXPECT_NEAR(ended.back(), 6.43, 0.005);
}

TEST_F(InspectorTest, TheThicknessPadFollowsItsThumbAndReportsTheEnd) {
  std::vector<double> changed, ended;
  show([&] {
    // The value given stays 0.5 during the whole test, so a label that changes later shows that
    // the pad keeps the dragged value itself.
    return ui::make<Sliderpad>(SliderpadProps{.title = "THICKNESS", .width = 500, .value = 0.5,
                                              .onChanged = [&](double v) { changed.push_back(v); },
                                              .onChangeEnd = [&](double v) { ended.push_back(v); }});
  });
  EXPECT_TRUE(tester.any(ui::find::text("0.5 pt")));
  EXPECT_EQ(tester.getSize(ui::find::byType<Sliderpad>()).width, 220) << "always 220 wide";
  EXPECT_NEAR(tester.widget<ui::Slider>(ui::find::byType<ui::Slider>()).props.value, 0.15, 1e-12);
  tester.drag(ui::find::byType<ui::Slider>(), {50, 0});
  pump();
  ASSERT_FALSE(changed.empty());
  // Dragging may report many changes but only one end, and that end must carry the last value that
  // was reported.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_DOUBLE_EQ(ended[0], changed.back());
  EXPECT_TRUE(tester.any(ui::find::text(pointsLabel(changed.back()))));
  EXPECT_FALSE(tester.any(ui::find::text("0.5 pt")));
}

TEST_F(InspectorTest, EndingSwitchesWriteThePairAndTheSampleShowsTheArrows) {
  auto set = lineSet();
  show([&] { return ui::make<EndingPad>(EndingPadProps{.title = "ENDING", .width = 400, .attributes = set}); });
  // Searches the tree on every call, so each check after a tap sees the painter that belongs to
  // the latest build and not an old one.
  const auto sample = [&] {
    const auto& paint = tester.widget<ui::CustomPaintWidget>(ui::find::byWidgetPredicate("sample", [](const ui::Widget& w) {
      auto* p = dynamic_cast<const ui::CustomPaintWidget*>(&w);
      return p && dynamic_cast<const SampleLinePainter*>(p->props.painter.get());
    }));
    return std::static_pointer_cast<SampleLinePainter>(paint.props.painter);
  };
  EXPECT_EQ(tester.getSize(ui::find::byType<EndingPad>()).width, 220);
  EXPECT_FALSE(sample()->startArrow);
  EXPECT_FALSE(sample()->endArrow);
  EXPECT_EQ(sample()->color, ui::Color(0xFFFF5252));

  tapKey("ending_end");
  // The pair is written as start, then end. Switching one side has to carry the other side over
  // unchanged, which the next two taps check from both directions.
  EXPECT_EQ(set->map["ending"], ui::Json::parse(R"(["None", "OpenArrow"])")) << "no ending counted as none and none";
  EXPECT_FALSE(sample()->startArrow);
  EXPECT_TRUE(sample()->endArrow);
  tapKey("ending_start");
  EXPECT_EQ(set->map["ending"], ui::Json::parse(R"(["OpenArrow", "OpenArrow"])"));
  tapKey("ending_end");
  EXPECT_EQ(set->map["ending"], ui::Json::parse(R"(["OpenArrow", "None"])"));
  EXPECT_TRUE(sample()->startArrow);
  EXPECT_FALSE(sample()->endArrow);

  // The arrow heads are drawn: a branch reaches past the 4-thick trunk near the start only.
  ui::Image image = ui::Image::blank(220, 40);
  {
    ui::Canvas canvas(image);
    // Painted straight onto a blank image, without the widget around it, so the pixel positions
    // below depend only on the 220 by 40 size.
    sample()->paint(canvas, {220, 40});
  }
  // The line starts 16 in from the edge at height 20. The 4-thick trunk covers only 18 to 22, so a
  // painted pixel at 15 or 25 can come only from an arrow branch.
  EXPECT_GT(image.pixel(16 + 12, 20 + 5).alpha(), 150) << "the start arrow's lower branch";
  EXPECT_GT(image.pixel(16 + 12, 20 - 5).alpha(), 150) << "the start arrow's upper branch";
  EXPECT_EQ(image.pixel(220 - 16 - 12, 20 + 5).alpha(), 0) << "no arrow at the end";
  EXPECT_GT(image.pixel(110, 20).alpha(), 150) << "the trunk";
}

// A style button is enabled only if the family has a face for it, so Times allows bold but not
// italic and Courier neither. A tap changes one style and keeps the other: bold oblique without
// bold becomes oblique, not regular.
TEST_F(InspectorTest, BoldAndItalicFollowTheFamilysFacesAndSwitchWithinIt) {
  struct Case {
    std::string face;
    bool boldEnabled, italicEnabled;
    std::string tapped;  // "text_bold" or "text_italic"
    std::string becomes;
  } cases[] = {
      {"Times-Roman", true, false, "text_bold", "Times-Bold"},
      {"Times-Bold", true, false, "text_bold", "Times-Roman"},
      {"Helvetica-BoldOblique", true, true, "text_bold", "Helvetica-Oblique"},
      {"Helvetica-BoldOblique", true, true, "text_italic", "Helvetica-Bold"},
      {"Helvetica", true, true, "text_italic", "Helvetica-Oblique"},
      {"Courier", false, false, "", "Courier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face + " " + c.tapped);
    auto set = freeTextSet(c.face);
    showInspector(*set);
    ASSERT_NE(inspector().face(), nullptr);
    EXPECT_EQ(inspector().face()->name, c.face);
    EXPECT_EQ(enabled("text_bold"), c.boldEnabled);
    EXPECT_EQ(enabled("text_italic"), c.italicEnabled);
    // Read before the tap below, which changes the face.
    const bool wasBold = inspector().face()->bold;
    EXPECT_EQ(backgroundOf("text_bold"), wasBold ? ui::Color(0x42000000) : ui::Colors::transparent);
    // An empty entry means no tap, and the row then checks that showing the controls leaves the
    // face alone.
    if (!c.tapped.empty()) tapKey(c.tapped);
    EXPECT_EQ(faceName(*set), c.becomes);
    EXPECT_EQ(inspector().face()->name, c.becomes) << "the new face is looked up";
    unmount();
  }
}

TEST_F(InspectorTest, AlignmentButtonsShowTheCurrentOneAndSetAnother) {
  auto set = freeTextSet("Helvetica", "center");
  showInspector(*set);
  EXPECT_EQ(backgroundOf("para_align_center"), ui::Color(0x42000000));
  EXPECT_EQ(backgroundOf("para_align_left"), ui::Colors::transparent);
  tapKey("para_align_center");
  EXPECT_TRUE(set->writesOf(Attribute::text).empty()) << "the current alignment does nothing";
  tapKey("para_align_right");
  // The whole text object is written back, so face and size have to survive a change that concerns
  // only the alignment.
  EXPECT_EQ(set->map["text"], ui::Json::parse(R"({"face": "Helvetica", "fontSize": 14.0, "align": "right"})"));
  EXPECT_EQ(backgroundOf("para_align_right"), ui::Color(0x42000000));
  EXPECT_EQ(backgroundOf("para_align_center"), ui::Colors::transparent);
  std::vector<std::string> traced;
  for (const auto& crumb : crashes->breadcrumbs()) traced.push_back(crumb.message);
  // A tap on a button also leaves a breadcrumb under the button's name. Only its presence is
  // checked, since other steps leave crumbs too.
  EXPECT_NE(std::find(traced.begin(), traced.end(), "/btn_para_align_right"), traced.end());
}

TEST_F(InspectorTest, TheSampleTextIsDrawnInTheFaceAndTheSetsColour) {
  auto set = freeTextSet("Helvetica-Bold");
  // Goes into the map directly and not through setValue(), so it is not recorded as a write; it
  // has to happen before the inspector is shown.
  set->map.set("color", static_cast<std::int64_t>(0xFF4CAF50));
  showInspector(*set);
  const auto& sample = tester.widget<ui::RichTextWidget>(ui::find::byKey(ui::ValueKey("font_sample")));
  // The style may sit partly on the text span and partly on the widget, so the two are merged
  // before anything is compared.
  const ui::TextStyle style = sample.text.style.merge(sample.props.style);
  EXPECT_EQ(sample.text.toPlainText(), "Sample");
  EXPECT_EQ(style.fontFamily, "Helvetica");
  EXPECT_EQ(style.fontWeight, ui::FontWeights::bold);
  EXPECT_EQ(style.italic, false);
  EXPECT_EQ(style.color, ui::Color(0xFF4CAF50));
  EXPECT_EQ(style.fontSize, 20);
}

TEST_F(InspectorTest, AMissingOrEmptyFaceNameShowsHelvetica) {
  // The first row has no text object at all and the second has an empty face name. Both must end
  // in the same defaults, Helvetica at 12 points.
  for (const char* values : {R"({"color": 0})", R"({"color": 0, "text": {"face": ""}})"}) {
    SCOPED_TRACE(values);
    MapAttributes set(kTextBlock, {}, ui::Json::parse(values));
    showInspector(set);
    ASSERT_NE(inspector().face(), nullptr);
    EXPECT_EQ(inspector().face()->name, "Helvetica");
    EXPECT_EQ(sizeField().text(), "12.0");
    EXPECT_TRUE(set.writes.empty()) << "showing writes nothing";
    unmount();
  }
}

TEST_F(InspectorTest, TheFamilyMenuListsRecentAndInstalledFamiliesInTheirOwnFontsAndSetsTheChosenOne) {
  auto set = freeTextSet("Helvetica-Bold");
  std::string answer = "Times";
  std::vector<ui::Json> asked;
  // The answer is captured by reference, so changing it later steers what the next menu returns
  // without a new handler.
  host->on("/PopupMenu", [&](const ui::Json& request) {
    asked.push_back(request);
    return ui::Json::object({{"intent", answer}});
  });
  showInspector(*set);
  // Measured before the tap, because the menu's position is compared with the box as it was when
  // the menu opened.
  const ui::Rect button = tester.getRect(ui::find::text("Helvetica"));
  tester.tap(ui::find::text("Helvetica"));
  settle();
  ASSERT_EQ(asked.size(), 1u);
  std::vector<std::string> labels;
  for (const ui::Json& item : asked[0]["menu"]["items"].asArray()) {
    // The divider has no label and turns into a dash in this list, and the check below skips it
    // for the same reason.
    labels.push_back(item["label"].stringOr("-"));
    if (!item["label"].stringOr("").empty()) {
      EXPECT_EQ(item["labelFontName"], item["label"]);
    }
  }
  // The recent families come first, then the divider, then the installed families by name.
  // Helvetica is in both parts because it is the current family and installed.
  EXPECT_EQ(labels, (std::vector<std::string>{"Helvetica", "-", "Courier", "Helvetica", "Times", "Zapf"}))
      << "a standalone family is not installed as a family of its own";
  EXPECT_EQ(asked[0]["menu"]["items"].asArray().front()["checked"], ui::Json(true));
  EXPECT_GE(asked[0]["position"].asArray().at(1).asDouble(), button.bottom) << "below the box";
  // The set held a bold face before. Choosing a family does not carry the weight over, or this
  // would be Times-Bold.
  EXPECT_EQ(faceName(*set), "Times-Roman") << "the family's regular face";
  EXPECT_EQ(inspector().face()->name, "Times-Roman");

  // A dismissed menu, or a family that is no installed one, changes nothing.
  for (std::string other : {"", "Nowhere"}) {
    answer = other;
    tester.tap(ui::find::text("Times"));
    settle();
    EXPECT_EQ(faceName(*set), "Times-Roman") << other;
  }
  // Looking the name up makes the face manager know this family, so the refusal below is not just
  // a case of an unknown name.
  faceManager().findFace("Subset+Doc");
  answer = "Subset+Doc";
  tester.tap(ui::find::text("Times"));
  settle();
  EXPECT_EQ(faceName(*set), "Times-Roman") << "a document's own family is not chosen";
}

TEST_F(InspectorTest, RecentFamiliesKeepTheLastTenInOrderAndDropDocumentFamilies) {
  // The installed families come from the engine's answer, and the menu part of this test needs
  // them, so they are loaded before the builder is used.
  ui::unawaited(faceManager().ensureLoaded());
  pump();
  FontFamilyDropdownButtonBuilder builder;
  const auto names = [&] {
    std::vector<std::string> out;
    for (const FaceFamilyPtr& f : builder.recentFamilies()) out.push_back(f->name);
    return out;
  };
  EXPECT_EQ(names(), std::vector<std::string>{"Helvetica"}) << "the default face's family to start";
  std::vector<FaceFamilyPtr> families;
  for (int i = 0; i < 11; ++i) {
    auto family = std::make_shared<FaceFamily>();
    family->name = "F" + std::to_string(i);
    // Marks the family as one of the platform's. Without the mark it could be dropped like the
    // document's family further down.
    family->platform = true;
    families.push_back(family);
    // Each build adds the family it shows. Together with Helvetica twelve names pass through, and
    // the limit of ten pushes out Helvetica and F0, leaving F1 to F10.
    builder.build(family, {});
  }
  std::vector<std::string> lastTen;
  for (int i = 1; i < 11; ++i) lastTen.push_back("F" + std::to_string(i));
  EXPECT_EQ(names(), lastTen);
  builder.build(families[3], {});
  EXPECT_EQ(names(), lastTen) << "a recent family again is not moved";

  const FaceFamilyPtr document = faceManager().findFace("Subset+Doc")->family();
  builder.build(document, {});
  EXPECT_EQ(names().back(), "Subset+Doc") << "listed in the build that shows it";
  // The document's family takes one of the ten places for this build, so F1 falls out and does not
  // return when that family is removed.
  EXPECT_EQ(names().front(), "F2");
  EXPECT_TRUE(builder.menuItems()[9].checked);
  builder.build(nullptr, {});
  const std::vector<std::string> after = names();
  EXPECT_EQ(std::find(after.begin(), after.end(), "Subset+Doc"), after.end()) << "gone at the next build";
  // F2 to F10 remain. A build without a family adds nothing and marks nothing as checked.
  EXPECT_EQ(names().size(), 9u);
  // The menu: the recent families, a divider, the installed families by name.
  const std::vector<NativeMenuItemData>& items = builder.menuItems();
  // Nine recent entries fill 0 to 8, so the divider is at 9, and Courier, Helvetica, Times and
  // Zapf follow at 10 to 13. The F families are not among the installed ones, as the face manager
  // never loaded them.
  ASSERT_EQ(items.size(), 9u + 1 + 4);
  EXPECT_TRUE(items[9].isDivider);
  EXPECT_EQ(*items[10].intentName, "Courier");
  EXPECT_EQ(*items[13].labelFontName, "Zapf");
  for (const NativeMenuItemData& item : items) EXPECT_FALSE(item.checked) << "no family shown";
}

TEST_F(InspectorTest, TheSizeFieldTakesSizesFromOneToAThousandPoints) {
  std::vector<double> submitted;
  std::optional<double> value = 12;
  const auto build = [&] { return ui::make<FontSizeMenuButton>(FontSizeMenuButtonProps{.value = value, .onSubmit = [&](double v) { submitted.push_back(v); }}); };
  show(build);
  EXPECT_EQ(sizeField().text(), "12.0");
  // Both limits belong to the range, and blanks around a number are accepted. Text that a lenient
  // parser might take for a number, such as nan, inf or 0x10, has to be refused.
  struct Case {
    std::string typed;
    std::optional<double> reported;
  } cases[] = {{"13.5", 13.5}, {" 9 ", 9},         {"1000", 1000},    {"1", 1},           {"abc", std::nullopt},
               {"nan", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt}, {"0", std::nullopt},
               {"-3", std::nullopt},  {"0.5", std::nullopt}, {"1000.5", std::nullopt}, {"0x10", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    submitted.clear();
    tester.enterText(ui::find::byType<ui::TextFieldWidget>(), c.typed);
    tester.sendKey(K::enter);
    pump();
    if (c.reported) {
      // The value given to the button stays 12 here even after an accepted size, which is why each
      // refusal falls back to 12.0.
      EXPECT_EQ(submitted, std::vector<double>{*c.reported});
    } else {
      EXPECT_TRUE(submitted.empty());
      EXPECT_EQ(sizeField().text(), "12.0") << "the shown value comes back";
    }
  }
}

// Rebuilds its dependants when told.
struct Rebuild final : ui::ChangeNotifier {
  void now() { notifyListeners(); }
};

TEST_F(InspectorTest, TheSizeFieldFormatsNewValuesAndKeepsWhatIsTypedForTheSameOne) {
  Rebuild rebuild;
  std::optional<double> value;
  show([&] {
    // Only the builder runs again on a change, under the same navigator, so the field keeps its
    // state between values. A new show() would replace the field and lose what was typed.
    return ui::AnimatedBuilder({.animation = &rebuild, .builder = [&](ui::BuildContext&, const ui::WidgetRef&) {
                                  return ui::make<FontSizeMenuButton>(FontSizeMenuButtonProps{.value = value, .onSubmit = [](double) {}});
                                }});
  });
  const auto update = [&](std::optional<double> next) {
    value = next;
    rebuild.now();
    pump();
  };
  EXPECT_EQ(sizeField().text(), "") << "no size, no text";
  update(12);
  EXPECT_EQ(sizeField().text(), "12.0");
  update(14);
  EXPECT_EQ(sizeField().text(), "14.0");

  tester.enterText(ui::find::byType<ui::TextFieldWidget>(), "16");
  pump();
  // A rebuild for some other reason brings the same size again. Formatting it anew would wipe out
  // the input that is not submitted yet.
  update(14);
  EXPECT_EQ(sizeField().text(), "16") << "the same size leaves what was typed";
  update(144);
  EXPECT_EQ(sizeField().text(), "144.0");
  // Typing 16 left the caret at 2, and "144.0" has five characters, so the position is still
  // valid.
  EXPECT_EQ(sizeField().selection(), ui::TextSelection::collapsed(2)) << "kept: it ends within the new text";
  tester.enterText(ui::find::byType<ui::TextFieldWidget>(), "123456789");
  pump();
  update(6);
  EXPECT_EQ(sizeField().text(), "6.0");
  // Nine typed digits put the caret at 9, which lies beyond the three characters of "6.0"; left
  // there, the selection would point outside the text.
  EXPECT_EQ(sizeField().selection(), ui::TextSelection::collapsed(3)) << "moved to the end of the shorter text";
}

TEST_F(InspectorTest, ChoosingASizeFromTheMenuSetsTheTextAndSubmitsIt) {
  std::vector<double> submitted;
  tester.setSurfaceSize({800, 1000});  // room for the whole menu
  show([&] {
    return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(100, 200, 0, 0),
                        .child = ui::make<FontSizeMenuButton>(FontSizeMenuButtonProps{.value = 12, .onSubmit = [&](double v) { submitted.push_back(v); }})});
  });
  const ui::Rect field = tester.getRect(ui::find::byType<FontSizeMenuButton>());
  EXPECT_EQ(field.size(), (ui::Size{FontSizeMenuButton::kWidth, FontSizeMenuButton::kHeight}));
  tapKey("font_size_menu");
  ASSERT_EQ(topRouteName(), "popupmenu/font_size");
  std::vector<std::string> labels;
  // Labels are built from the control's own list of sizes, so the loop follows that list if it
  // changes; the count of 20 below does not.
  for (double size : FontSizeMenuButton::menuSizes()) labels.push_back(formatFixed(size, 1) + " pt");
  for (const std::string& label : labels) EXPECT_TRUE(tester.any(ui::find::text(label))) << label;
  EXPECT_EQ(tester.findAll(ui::find::byType<MyPopupMenuItem>()).size(), 20u);
  // The comparison allows 16 either way, since the text's top edge is measured and not the menu's
  // own.
  EXPECT_NEAR(tester.getRect(ui::find::text("6.0 pt")).top, field.top, 16) << "the menu opens over the control";
  tester.tap(ui::find::text("24.0 pt"));
  settle();
  // Choosing from the menu submits at once, with no Enter key needed. The button's given value is
  // still 12, so the 24.0 in the field was put there by the choice itself.
  EXPECT_EQ(submitted, std::vector<double>{24});
  EXPECT_EQ(sizeField().text(), "24.0");
  EXPECT_EQ(topRouteName(), "/");
}

TEST_F(InspectorTest, TheFontSizeWrittenByTheInspectorIsTheSubmittedOne) {
  auto set = freeTextSet("Helvetica");
  showInspector(*set);
  EXPECT_EQ(sizeField().text(), "14.0");
  tester.enterText(ui::find::byType<ui::TextFieldWidget>(), "18.5");
  tester.sendKey(K::enter);
  pump();
  // Face and alignment stay as they were; only the size in the text object is replaced.
  EXPECT_EQ(set->map["text"], ui::Json::parse(R"({"face": "Helvetica", "fontSize": 18.5, "align": "left"})"));
  EXPECT_EQ(sizeField().text(), "18.5");
  tester.enterText(ui::find::byType<ui::TextFieldWidget>(), "0");
  tester.sendKey(K::enter);
  pump();
  // The count is still 1 because the refused 0 never reached the set, and the field returns to the
  // last accepted size.
  EXPECT_EQ(set->writesOf(Attribute::text).size(), 1u);
  EXPECT_EQ(sizeField().text(), "18.5");
}

TEST_F(InspectorTest, PicturesOfTheFreeTextAndLineInspectors) {
  // The link points to the running test program, so the pictures land in a folder next to it,
  // wherever the test was started from.
  const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "control-looks";
  std::filesystem::create_directories(dir);
  tester.setSurfaceSize({320, 420});
  auto text = freeTextSet("Helvetica-Bold", "center");
  auto line = lineSet(ui::Json::parse(R"({"color": 4282682111, "thickness": 3.5, "ending": ["None", "OpenArrow"]})"));
  for (auto [name, set, title] : {std::tuple{"inspector-free-text", text, "Text"}, std::tuple{"inspector-line", line, "Line"}}) {
    // Each set is drawn once for each brightness, which gives four files. The test checks that
    // they exist and that the right sections were on screen, not how they look.
    for (auto [brightness, suffix] : {std::pair{ui::Brightness::light, "-light.png"}, std::pair{ui::Brightness::dark, "-dark.png"}}) {
      AttributeSet* shown = set;
      std::string tag = title;
      show([shown, tag] { return ui::make<AttributeInspector>(AttributeInspectorProps{.title = tag, .attributes = shown}); }, brightness);
      const auto path = dir / (std::string(name) + suffix);
      tester.renderToPng(path);
      EXPECT_TRUE(std::filesystem::exists(path)) << path;
      // The line set has three sections (colour, thickness and ending), the free text set two
      // (colour and font).
      EXPECT_EQ(sectionTitles().size(), set == line ? 3u : 2u);
      // Must be true only for the text set: a line has no font section, so no face is looked up
      // for it.
      EXPECT_EQ(inspector().face() != nullptr, set == text) << "the text's face was found before the picture";
      unmount();
    }
  }
}

}  // namespace
}  // namespace vellora
