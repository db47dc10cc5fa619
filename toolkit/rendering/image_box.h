// Boxes that show pictures: a raster image fitted into the box, an SVG icon from the asset folder
// in one colour.
#pragma once

#include <string>

#include "toolkit/painting/box_fit.h"
#include "toolkit/rendering/render_box.h"

namespace ui {

class RenderImage : public RenderBox {
public:
  struct Config {
    Image image;
    double scale = 1;  // image pixels per logical unit
    std::optional<double> width, height;
    BoxFit fit = BoxFit::scaleDown;
    Alignment alignment = Alignment::center();
    double opacity = 1;
    FilterQuality filterQuality = FilterQuality::low;
    bool operator==(const Config& o) const;
  };
  RenderImage() {}
  explicit RenderImage(Config config) : _config(std::move(config)) {}
  const Config& config() const { return _config; }
  void setConfig(Config c);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  // The width and height given, else the image's size kept in proportion within the constraints.
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override { return intrinsicFor({}, h).width; }
  double computeMaxIntrinsicWidth(double h) const override { return intrinsicFor({}, h).width; }
  double computeMinIntrinsicHeight(double w) const override { return intrinsicFor(w, {}).height; }
  double computeMaxIntrinsicHeight(double w) const override { return intrinsicFor(w, {}).height; }

private:
  Size intrinsicFor(std::optional<double> width, std::optional<double> height) const;
  Config _config;
};

class RenderSvgIcon : public RenderBox {
public:
  struct Config {
    std::string name;  // icons/bold/NAME.svg in the asset folder
    double size = 24;  // a square of this side, as far as the constraints allow
    Color color = Colors::black;
    double opacity = 1;
    bool operator==(const Config&) const = default;
  };
  RenderSvgIcon() {}
  explicit RenderSvgIcon(Config config) : _config(std::move(config)) {}
  const Config& config() const { return _config; }
  void setConfig(Config c);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  Size computeDryLayout(const BoxConstraints& c) const override { return c.constrain(Size::square(_config.size)); }
  double computeMinIntrinsicWidth(double) const override { return _config.size; }
  double computeMaxIntrinsicWidth(double) const override { return _config.size; }
  double computeMinIntrinsicHeight(double) const override { return _config.size; }
  double computeMaxIntrinsicHeight(double) const override { return _config.size; }

private:
  Config _config;
};

}  // namespace ui
