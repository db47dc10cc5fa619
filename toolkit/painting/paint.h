// How a shape is drawn (fill or stroke, colour or gradient, line style) and the paths it can take.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/gradient.h"

namespace ui {

enum class PaintingStyle { fill, stroke };
enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };
enum class BlendMode { srcOver, src, clear, multiply, screen, dstOut };

struct Paint {
  Color color = Colors::black;
  PaintingStyle style = PaintingStyle::fill;
  double strokeWidth = 1;
  StrokeCap strokeCap = StrokeCap::butt;
  StrokeJoin strokeJoin = StrokeJoin::miter;
  std::vector<double> dashes;  // on, off, on, off ... lengths; empty: solid
  double dashOffset = 0;
  // Fills with the gradient over `shaderRect` instead of the colour.
  std::optional<Gradient> gradient;
  Rect shaderRect;
  BlendMode blendMode = BlendMode::srcOver;
};

enum class PathFillType { nonZero, evenOdd };

// A recorded outline, replayed onto a canvas. Arcs are stored as cubic-free Cairo arcs.
class Path {
public:
  enum class Verb { moveTo, lineTo, quadTo, cubicTo, arc, close };
  struct Command {
    Verb verb;
    double a[6];
  };

  PathFillType fillType = PathFillType::nonZero;

  void moveTo(double x, double y) { add(Verb::moveTo, {x, y}); }
  void lineTo(double x, double y) { add(Verb::lineTo, {x, y}); }
  void quadraticBezierTo(double x1, double y1, double x2, double y2) { add(Verb::quadTo, {x1, y1, x2, y2}); }
  void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    add(Verb::cubicTo, {x1, y1, x2, y2, x3, y3});
  }
  // An arc of the ellipse inscribed in `oval`, from `startAngle` sweeping `sweepAngle` radians.
  void arcTo(const Rect& oval, double startAngle, double sweepAngle, bool forceMoveTo = false);
  void close() { add(Verb::close, {}); }
  void addRect(const Rect& r);
  void addRRect(const RRect& r);
  void addOval(const Rect& r);
  void addPath(const Path& other, Offset offset = {});

  const std::vector<Command>& commands() const { return _commands; }
  bool isEmpty() const { return _commands.empty(); }
  Path shift(Offset o) const;
  Rect getBounds() const;
  bool contains(Offset p) const;

private:
  void add(Verb v, std::initializer_list<double> args);
  std::vector<Command> _commands;
};

}  // namespace ui
