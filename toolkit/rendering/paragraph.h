// A box showing a paragraph of styled text.
#pragma once

#include "toolkit/painting/text_painter.h"
#include "toolkit/rendering/render_box.h"

namespace ui {

// Lays out and paints text through one long-lived TextPainter, whose properties are derived from
// the config. Layout also decides whether painting needs a clip. Dry layout and the intrinsic
// heights use temporary painters, so asking for them leaves the lines on show untouched.
class RenderParagraph : public RenderBox {
public:
  struct Config {
    TextSpan text;
    TextAlign textAlign = TextAlign::start;
    TextDirection textDirection = TextDirection::ltr;
    bool softWrap = true;
    TextOverflow overflow = TextOverflow::clip;
    std::optional<int> maxLines;
    double textScaleFactor = 1;
    bool operator==(const Config&) const = default;
  };
  explicit RenderParagraph(Config config);
  const Config& config() const { return _config; }
  void setConfig(Config c);
  const TextPainter& textPainter() const { return _painter; }
  void paint(PaintingContext& context, Offset offset) override;

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double) const override;
  double computeMaxIntrinsicWidth(double) const override;
  // For a given width the text has just one height, so minimum and maximum agree.
  double computeMinIntrinsicHeight(double w) const override { return heightFor(w); }
  double computeMaxIntrinsicHeight(double w) const override { return heightFor(w); }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) const override;
  bool hitTestSelf(Offset) override { return true; }

private:
  TextPainter::Props props() const;
  double heightFor(double width) const;
  // Takes the painter as a parameter so that real and dry layout share one width rule.
  void layoutText(TextPainter& p, const BoxConstraints& c) const;
  Config _config;
  TextPainter _painter;
  // Set in performLayout; a colour-only change keeps it, since the lines stay the same.
  bool _clipped = false;
};

}  // namespace ui
