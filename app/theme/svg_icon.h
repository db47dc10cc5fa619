// The module's only icon kind: an icon of the application's bold set by name, in one colour, with
// enabled, disabled, dimmed and active looks, fading to each new colour.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct SVGIconProps {
  std::string name;  // the asset "assets/icons/bold/" + name + ".svg"
  ui::Duration duration = std::chrono::milliseconds(800);
  std::optional<ui::Color> color;  // none: the icon theme's, else black
  bool enabled = true;
  std::optional<double> enabledOpacity;
  std::optional<double> disabledOpacity;
  bool active = false;
  std::optional<ui::Color> activeColor;  // none: the theme's toggleable active colour
  std::optional<double> size;            // none: the icon theme's, else 16
  bool dimmed = false;
  ui::Key key;
};

class SVGIcon final : public ui::StatefulWidget {
public:
  explicit SVGIcon(SVGIconProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const SVGIconProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// An icon with only a name, a size and a colour.
ui::WidgetRef SimpleSVGIcon(std::string name, std::optional<double> size = std::nullopt,
                            std::optional<ui::Color> color = std::nullopt);

class SVGIconState final : public ui::State<SVGIcon> {
public:
  double size() const { return _size; }
  ui::Color startColor() const { return _startColor; }
  ui::Color targetColor() const { return _targetColor; }
  // The colour drawn now, between start and target by the transition's progress.
  ui::Color currentColor() const;

protected:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const SVGIcon& oldWidget) override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  void _update();

  double _size = 16;
  bool _firstUpdate = true;
  bool _updating = false;
  ui::Color _startColor;
  ui::Color _targetColor;
  std::unique_ptr<ui::AnimationController> _controller;
};

}  // namespace vellora
