/*
 * Builds the small editing controls for colour, thickness and line endings, and the maths between
 * a thickness and a slider position. The palette and the slider pad keep their own copy of the
 * value, taken once from their props, and report changes through optional callbacks. The ending
 * switch keeps no copy: it reads the attribute set at build time and writes back to it. The slider
 * itself is stateless, turning thickness into position on the way in and position into thickness
 * on the way out, so callers deal in points alone.
 */
#include "app/controls/attribute_controls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/controls/light_button.h"
#include "app/base/string_ex.h"
#include "app/controls/my_button.h"
#include "app/pdf/annotation/line_path.h"
#include "app/pdf/compound_attribute.h"
#include "app/pdf/pdf_element.h"
#include "app/theme/theme_ex.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/slider.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/toggles.h"

namespace vellora {

const std::array<std::array<ui::Color, 5>, 6> kPaletteColors{{
    {ui::Color(0xFFB71C1C), ui::Color(0xFFD32F2F), ui::Color(0xFFF44336), ui::Color(0xFFE57373), ui::Color(0xFFFFCDD2)},
    {ui::Color(0xFFF57F17), ui::Color(0xFFFBC02D), ui::Color(0xFFFFEB3B), ui::Color(0xFFFFF176), ui::Color(0xFFFFF9C4)},
    {ui::Color(0xFF0D47A1), ui::Color(0xFF1976D2), ui::Color(0xFF2196F3), ui::Color(0xFF64B5F6), ui::Color(0xFFBBDEFB)},
    {ui::Color(0xFF1B5E20), ui::Color(0xFF388E3C), ui::Color(0xFF4CAF50), ui::Color(0xFF81C784), ui::Color(0xFFC8E6C9)},
    {ui::Color(0xFF4A148C), ui::Color(0xFF7B1FA2), ui::Color(0xFF9C27B0), ui::Color(0xFFBA68C8), ui::Color(0xFFE1BEE7)},
    {ui::Color(0xFFFFFFFF), ui::Color(0x8AFFFFFF), ui::Color(0x42000000), ui::Color(0x8A000000), ui::Color(0xFF000000)},
}};

namespace {

constexpr double kKnee = 0.3;  // the share of the travel that covers 0 to 1
constexpr double kMaxThickness = 20;

// The selection is seeded once in initState; after that a pick moves it, and a rebuild of the host
// with another colour does not. The mark is set by comparing colours, so a start colour outside
// the table marks no swatch.
class UIColorPaletteState final : public ui::State<UIColorPalette> {
  ui::Color _selected;

  void initState() override { _selected = widget().props.color; }

  ui::WidgetRef build(ui::BuildContext&) override {
    std::vector<ui::WidgetRef> rows;
    for (const auto& colors : kPaletteColors) {
      std::vector<ui::WidgetRef> row;
      for (ui::Color c : colors) {
        row.push_back(LightButton({.size = UIColorPalette::kSwatchSize,
                                   .color = c,
                                   .selected = c == _selected,
                                   .onPressed = [this, c] { pick(c); }}));
      }
      rows.push_back(ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center, .children = std::move(row)}));
    }
    return ui::Column({.mainAxisSize = ui::MainAxisSize::min, .children = std::move(rows)});
  }

  void pick(ui::Color c) {
    // The check mark follows the pick even where the host does not rebuild the palette.
    setState([&] { _selected = c; });
    if (widget().props.onChanged) widget().props.onChanged(c);
  }
};

// NonLinearSlider shows the value it is given, so this state holds the value during a drag and
// rebuilds, which moves the knob and the number in the header together even if the host does
// nothing.
class SliderpadState final : public ui::State<Sliderpad> {
  double _value = 0;

  void initState() override { _value = widget().props.value; }

  ui::WidgetRef build(ui::BuildContext&) override {
    ui::WidgetRef number = ui::Text(pointsLabel(_value), {.style = {.fontSize = 12, .color = ui::Colors::white.withOpacity(0.7)}});
    return ui::SizedBox(
        {.width = Sliderpad::kWidth,
         .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                              .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {ui::make<UISectionHeader>(UISectionHeaderProps{.title = widget().props.title,
                                                                                          .accessory = std::move(number)}),
                                           ui::make<NonLinearSlider>(NonLinearSliderProps{
                                               .value = _value,
                                               .onChanged = [this](double v) { changed(v); },
                                               .onChangeEnd = [this](double v) {
                                                 if (widget().props.onChangeEnd) widget().props.onChangeEnd(v);
                                               }})}})});
  }

  void changed(double v) {
    setState([&] { _value = v; });
    if (widget().props.onChanged) widget().props.onChanged(v);
  }
};

class EndingSwitchState final : public ui::State<EndingSwitch> {
  ui::WidgetRef build(ui::BuildContext& context) override {
    AttributeSet& set = *widget().props.attributes;
    // A missing or unreadable ending falls back to a default pair, so the switches can be built
    // for a set that has no ending yet.
    const EndingAttribute ending = EndingAttribute::fromJson(set.getValue(Attribute::ending)).value_or(EndingAttribute{});
    const ui::Json color = set.getValue(Attribute::color);
    // The colour is stored as a JSON number; a double holds any 32-bit value exactly, so nothing
    // is lost in the conversion. Without a number the sample line takes the theme's text colour.
    const ui::Color lineColor = color.isNumber() ? ui::Color(static_cast<std::uint32_t>(color.asDouble()))
                                                 : ThemeEx::of(context).textColor;
    const bool startOn = ending.start == EndingStyle::openArrow;
    const bool endOn = ending.end == EndingStyle::openArrow;
    auto write = [this](EndingAttribute next) {
      widget().props.attributes->setValue(Attribute::ending, next.toJson());
      // Asked after the write, because a listener of the set may have taken this switch out of the
      // tree by then.
      if (mounted()) setState({});
    };
    return ui::Row({.children = {
                        ui::Switch({.value = startOn,
                                    .onChanged = [write, ending](bool on) {
                                      // The other end is copied from the pair read at build time,
                                      // so a style that is not an open arrow survives there while
                                      // its own switch shows off. Switching this end off writes
                                      // none, not the style it had before.
                                      write({.start = on ? EndingStyle::openArrow : EndingStyle::none, .end = ending.end});
                                    },
                                    .key = ui::ValueKey("ending_start")}),
                        ui::Expanded({.child = ui::CustomPaint({.painter = std::make_shared<SampleLinePainter>(lineColor, startOn, endOn),
                                                                .size = {0, ui::kSwitchSize.height}})}),
                        ui::Switch({.value = endOn,
                                    .onChanged = [write, ending](bool on) {
                                      write({.start = ending.start, .end = on ? EndingStyle::openArrow : EndingStyle::none});
                                    },
                                    .key = ui::ValueKey("ending_end")}),
                    }});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> UIColorPalette::createState() const { return std::make_unique<UIColorPaletteState>(); }

// Two straight pieces that meet at thickness 1, position 0.3, so thin lines get finer control.
// Thickness 0.5 gives 0.3 * 0.5 = 0.15; 10.5 gives 0.3 + 0.7 * 9.5 / 19 = 0.65; 20 and above give
// 1. NaN, zero and negative values give 0.
double nonLinearSliderPosition(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  const double v = std::min(value, kMaxThickness);
  return v <= 1 ? kKnee * v : kKnee + (1 - kKnee) * (v - 1) / (kMaxThickness - 1);
}

// The inverse of the function above, and it must change with it: 0.15 gives 0.5, and 0.65 gives 1
// + 19 * 0.35 / 0.7 = 10.5. It does not clamp, so the position has to be within 0 to 1 already.
double nonLinearSliderValue(double position) {
  return position <= kKnee ? position / kKnee : 1 + (kMaxThickness - 1) * (position - kKnee) / (1 - kKnee);
}

ui::WidgetRef NonLinearSlider::build(ui::BuildContext&) const {
  // Wraps a callback that takes a thickness into one that takes a position. A missing callback
  // stays empty instead of becoming a wrapper that would call an empty function. The wrapper holds
  // its own copy, so it does not depend on this widget's lifetime.
  auto report = [](const std::function<void(double)>& to) -> std::function<void(double)> {
    if (!to) return nullptr;
    return [to](double position) { to(nonLinearSliderValue(position)); };
  };
  return ui::make<ui::Slider>(ui::SliderProps{.value = nonLinearSliderPosition(props.value),
                                              .onChanged = report(props.onChanged),
                                              .onChangeEnd = report(props.onChangeEnd)});
}

std::string pointsLabel(double value) { return formatFixed(value, 1) + " pt"; }

std::unique_ptr<ui::StateBase> Sliderpad::createState() const { return std::make_unique<SliderpadState>(); }

std::unique_ptr<ui::StateBase> EndingSwitch::createState() const { return std::make_unique<EndingSwitchState>(); }

ui::WidgetRef EndingPad::build(ui::BuildContext&) const {
  return ui::SizedBox({.width = Sliderpad::kWidth,
                       .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                            .children = {ui::make<UISectionHeader>(UISectionHeaderProps{.title = props.title}),
                                                         ui::make<EndingSwitch>(EndingSwitchProps{.attributes = props.attributes})}})});
}

void SampleLinePainter::paint(ui::Canvas& canvas, ui::Size size) {
  constexpr double kInset = 16, kThickness = 4;
  const double y = size.height / 2;
  const double left = kInset, right = size.width - kInset;
  // In an area 220 wide the line spans 16 to 204; at a width of 32 or less the two insets leave no
  // room and nothing is drawn.
  if (right <= left) return;
  const LinePath line({right, y}, {left, y}, kThickness, {.startArrow = startArrow, .endArrow = endArrow});
  // The points are the outline of the line with its arrows, so the path is closed and filled, not
  // stroked. Reading the first one requires the outline to have at least one point.
  const std::vector<ui::Offset>& points = line.points();
  ui::Path path;
  path.moveTo(points[0].dx, points[0].dy);
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].dx, points[i].dy);
  path.close();
  canvas.drawPath(path, ui::Paint{.color = color.scaleOpacity(0.8)});
}

bool SampleLinePainter::shouldRepaint(const ui::CustomPainter& old) const {
  // The cast is unchecked and requires the old painter to be of this same class.
  const auto& o = static_cast<const SampleLinePainter&>(old);
  return o.color != color || o.startArrow != startArrow || o.endArrow != endArrow;
}

}  // namespace vellora
