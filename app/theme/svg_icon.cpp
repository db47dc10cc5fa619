/*
 * Resolves an icon's size and colour from its own properties, the icon theme and the theme, then
 * draws it while fading between colours. _update() does the resolving and restarts the controller
 * when the colour changes; controller ticks cause rebuilds, and build() passes the colour of that
 * moment through SVGIconPaint to the render object. initState() has to create the controller
 * first, because both _update() and build() use it.
 */
#include "app/theme/svg_icon.h"

#include <algorithm>
#include <cmath>

#include "app/base/logger.h"
#include "app/theme/theme_data.h"
#include "toolkit/painting/svg.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/animated.h"

namespace vellora {
namespace {

// Draws the icon's shapes in one colour; a missing or broken asset leaves the square empty.
class RenderSVGIcon final : public ui::RenderBox {
public:
  // A new colour or name just repaints, while a new size also needs layout. A new name re-arms the
  // missing-icon warning.
  void set(const std::string& name, double size, ui::Color color) {
    if (name == _name && size == _size && color == _color) return;
    if (name != _name) _reported = false;
    if (size != _size) markNeedsLayout();
    _name = name, _size = size, _color = color;
    markNeedsPaint();
  }

  void paint(ui::PaintingContext& context, ui::Offset offset) override {
    const ui::Rect box = ui::Rect::fromOffsetSize(offset, size());
    if (box.isEmpty() || _color.isTransparent()) return;  // nothing to draw is not a missing icon
    // Painting recurs during a fade, so _reported limits the warning to one until the name
    // changes.
    if (ui::drawSvgIcon(context.canvas(), _name, box, _color) || _reported) return;
    _reported = true;
    Logger::warn("[SVGIcon] 图标缺失: " + _name + " (" + whyMissing() + ")");
  }

protected:
  ui::Size computeDryLayout(const ui::BoxConstraints& c) const override { return c.constrain({_size, _size}); }

private:
  std::string whyMissing() const {
    // The size is rounded to whole pixels and kept at 1 or more: 16.5 gives 17, and 0.3 gives 1.
    const int pixels = std::max(1, static_cast<int>(std::lround(_size)));
    std::string error = ui::svg_icons::load(_name, pixels).error;
    return error.empty() ? "not drawn" : error;
  }

  std::string _name;
  double _size = 0;
  ui::Color _color;
  bool _reported = false;
};

struct SVGIconPaintProps {
  std::string name;
  double size = 16;
  ui::Color color;
  ui::Key key;
};

class SVGIconPaint final : public ui::RenderWidget<RenderSVGIcon, SVGIconPaintProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderSVGIcon& r, ui::BuildContext&) const override { r.set(props.name, props.size, props.color); }
};

}  // namespace

std::unique_ptr<ui::StateBase> SVGIcon::createState() const { return std::make_unique<SVGIconState>(); }

ui::WidgetRef SimpleSVGIcon(std::string name, std::optional<double> size, std::optional<ui::Color> color) {
  return std::make_shared<const SVGIcon>(SVGIconProps{.name = std::move(name), .color = color, .size = size});
}

void SVGIconState::initState() {
  _controller = std::make_unique<ui::AnimationController>(
      ui::AnimationControllerProps{.duration = widget().props.duration, .vsync = ui::vsyncOf(context())});
  _controller->setValue(1);
  _controller->addListener(this, [this] {
    if (!_updating) setState({});
  });
}

void SVGIconState::didChangeDependencies() { _update(); }

void SVGIconState::didUpdateWidget(const SVGIcon&) { _update(); }

void SVGIconState::dispose() { _controller->dispose(); }

void SVGIconState::_update() {
  const SVGIconProps& p = widget().props;
  const IconThemeData icons = IconTheme::of(context());
  _size = p.size.value_or(icons.size.value_or(16));

  // A given enabledOpacity or disabledOpacity replaces the computed value, dimming included.
  // Without them, a dimmed and disabled icon under an icon theme opacity of 1 gets 1 * 0.8 / 2 =
  // 0.4.
  double opacity = icons.opacity.value_or(1);
  if (p.dimmed) opacity *= 0.8;
  if (p.enabled) {
    if (p.enabledOpacity) opacity = *p.enabledOpacity;
  } else {
    opacity = p.disabledOpacity ? *p.disabledOpacity : opacity / 2;
  }

  ui::Color color = p.color.value_or(icons.color.value_or(ui::Colors::black));
  if (opacity != 1) color = color.scaleOpacity(opacity);
  // The active colour comes after the opacity step and so is used unscaled; a disabled icon
  // ignores active.
  if (p.active && p.enabled) color = p.activeColor.value_or(toggleableActiveColor(Theme::of(context())));

  // The first colour becomes both ends, so a new icon appears in it without a fade. Later, an
  // unchanged target leaves a running fade alone.
  if (_firstUpdate) {
    _startColor = _targetColor = color;
  } else if (color != _targetColor) {
    _startColor = _targetColor;
    _targetColor = color;
    // The flag keeps the listener from calling setState() if forward(0) notifies it during this
    // call.
    _updating = true;  // building already
    (void)_controller->forward(0);
    _updating = false;
  }
  _firstUpdate = false;
}

ui::Color SVGIconState::currentColor() const {
  return ui::Color::lerp(_startColor, _targetColor, _controller->value());
}

ui::WidgetRef SVGIconState::build(ui::BuildContext&) {
  // Only the colour is animated; a new size applies from the next build.
  return std::make_shared<const SVGIconPaint>(
      SVGIconPaintProps{.name = widget().props.name, .size = _size, .color = currentColor()});
}

}  // namespace vellora
