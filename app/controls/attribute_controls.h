// Controls that edit how an annotation looks: a fixed colour palette, a thickness slider whose
// first 30 % of travel covers 0 to 1 point, a titled pad around it, and a line-ending switch with a
// sample line (also as a titled pad).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/painting/color.h"
#include "toolkit/rendering/clip.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class AttributeSet;

// Six rows of five, row by row.
extern const std::array<std::array<ui::Color, 5>, 6> kPaletteColors;

struct UIColorPaletteProps {
  ui::Color color;  // selected at the start
  std::function<void(ui::Color)> onChanged;
  ui::Key key;
};

// A pick selects the colour and reports it; the host rebuilds the palette.
class UIColorPalette final : public ui::StatefulWidget {
public:
  static constexpr double kSwatchSize = 16;
  explicit UIColorPalette(UIColorPaletteProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const UIColorPaletteProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// The slider position (0..1) of a thickness, values above 20 at the end, and back.
double nonLinearSliderPosition(double value);
double nonLinearSliderValue(double position);

struct NonLinearSliderProps {
  double value = 0;  // 0..20
  std::function<void(double)> onChanged;
  std::function<void(double)> onChangeEnd;
  ui::Key key;
};

class NonLinearSlider final : public ui::StatelessWidget {
public:
  explicit NonLinearSlider(NonLinearSliderProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const NonLinearSliderProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

// "2.0 pt": one decimal, then " pt".
std::string pointsLabel(double value);

struct SliderpadProps {
  std::string title;
  double width = 220;  // callers pass it; the pad is always 220 wide
  double value = 0;    // taken once, at the start
  std::function<void(double)> onChanged;
  std::function<void(double)> onChangeEnd;
  ui::Key key;
};

class Sliderpad final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 220;
  explicit Sliderpad(SliderpadProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const SliderpadProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

struct EndingSwitchProps {
  AttributeSet* attributes = nullptr;  // not owned; outlives the switch
  ui::Key key;
};

// A switch for the line's start, the sample line, a switch for its end; each switch writes the
// whole pair of endings.
class EndingSwitch final : public ui::StatefulWidget {
public:
  explicit EndingSwitch(EndingSwitchProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const EndingSwitchProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

struct EndingPadProps {
  std::string title;
  double width = 220;  // the pad is always 220 wide
  AttributeSet* attributes = nullptr;
  ui::Key key;
};

class EndingPad final : public ui::StatelessWidget {
public:
  explicit EndingPad(EndingPadProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const EndingPadProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

// A 4-thick line along the middle of the area shrunk by 16 on every side, with open arrows at the
// ends asked for, filled at 80 % opacity.
class SampleLinePainter final : public ui::CustomPainter {
public:
  SampleLinePainter(ui::Color color, bool startArrow, bool endArrow)
      : color(color), startArrow(startArrow), endArrow(endArrow) {}
  const ui::Color color;
  const bool startArrow;
  const bool endArrow;
  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;
};

}  // namespace vellora
