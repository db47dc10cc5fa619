/*
 * Records outlines as a flat list of verbs with their numbers and replays them into a Cairo
 * context. The shape helpers reduce to moves, lines, arcs and closes, and appendPath alone turns
 * the commands into Cairo calls. Bounds and hit tests replay onto a throwaway context and let
 * Cairo answer.
 */
#include "toolkit/painting/paint.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <numbers>

#include "toolkit/painting/cairo_path.h"

namespace ui {

void Path::add(Verb v, std::initializer_list<double> args) {
  // Slots that the verb does not fill stay zero. The array holds six values, so no verb may pass
  // more; cubicTo and arc use all six.
  Command c{v, {}};
  std::copy(args.begin(), args.end(), c.a);
  _commands.push_back(c);
}

void Path::arcTo(const Rect& oval, double startAngle, double sweepAngle, bool forceMoveTo) {
  Offset c = oval.center();
  double sx = startAngle, ex = startAngle + sweepAngle;
  Offset start{c.dx + oval.width() / 2 * std::cos(sx), c.dy + oval.height() / 2 * std::sin(sx)};
  // When no move is recorded, Cairo joins the current point to the start of the arc with a
  // straight line.
  if (forceMoveTo || _commands.empty()) moveTo(start.dx, start.dy);
  add(Verb::arc, {c.dx, c.dy, oval.width() / 2, oval.height() / 2, sx, ex});
}

void Path::addRect(const Rect& r) {
  moveTo(r.left, r.top);
  lineTo(r.right, r.top);
  lineTo(r.right, r.bottom);
  lineTo(r.left, r.bottom);
  close();
}

void Path::addRRect(const RRect& rr) {
  if (rr.isRect()) return addRect(rr.rect);
  RRect s = rr.scaledRadii();
  const Rect& b = s.rect;
  constexpr double pi = std::numbers::pi;
  // Each rounded corner is a quarter arc with angles growing from +x towards +y. The top left one
  // starts at pi, on the left edge, and ends on the top edge. The straight sides are not recorded:
  // Cairo adds them when it connects to the next arc.
  auto corner = [&](Radius r, Offset cornerPoint, double cx, double cy, double from) {
    if (r.isZero()) lineTo(cornerPoint.dx, cornerPoint.dy);
    else add(Verb::arc, {cx, cy, r.x, r.y, from, from + pi / 2});
  };
  moveTo(b.left, b.top + s.tl.y);
  corner(s.tl, b.topLeft(), b.left + s.tl.x, b.top + s.tl.y, pi);
  corner(s.tr, b.topRight(), b.right - s.tr.x, b.top + s.tr.y, -pi / 2);
  corner(s.br, b.bottomRight(), b.right - s.br.x, b.bottom - s.br.y, 0);
  corner(s.bl, b.bottomLeft(), b.left + s.bl.x, b.bottom - s.bl.y, pi / 2);
  close();
}

void Path::addOval(const Rect& r) {
  Offset c = r.center();
  moveTo(r.right, c.dy);
  add(Verb::arc, {c.dx, c.dy, r.width() / 2, r.height() / 2, 0, 2 * std::numbers::pi});
  close();
}

void Path::addPath(const Path& other, Offset offset) {
  Path moved = other.shift(offset);
  _commands.insert(_commands.end(), moved._commands.begin(), moved._commands.end());
}

Path Path::shift(Offset o) const {
  Path p = *this;
  for (auto& c : p._commands) {
    switch (c.verb) {
      case Verb::close: break;
      case Verb::arc: c.a[0] += o.dx, c.a[1] += o.dy; break;
      default:
        // Moves all three coordinate pairs whatever the verb; the slots it does not use are
        // ignored on replay.
        for (int i = 0; i < 6; i += 2) c.a[i] += o.dx, c.a[i + 1] += o.dy;
    }
  }
  return p;
}

namespace {
// A scratch context for geometry queries; paths are measured in user space, so any target works.
std::unique_ptr<cairo_t, decltype(&cairo_destroy)> scratchContext() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  // The context keeps its own reference to the surface, so destroying the context later releases
  // both.
  cairo_surface_destroy(s);
  return {cr, &cairo_destroy};
}
}  // namespace

Rect Path::getBounds() const {
  auto cr = scratchContext();
  appendPath(cr.get(), *this);
  double l, t, r, b;
  // Measures the bare outline, without any stroke width.
  cairo_path_extents(cr.get(), &l, &t, &r, &b);
  return {l, t, r, b};
}

bool Path::contains(Offset p) const {
  auto cr = scratchContext();
  appendPath(cr.get(), *this);
  cairo_set_fill_rule(cr.get(), fillType == PathFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  return cairo_in_fill(cr.get(), p.dx, p.dy);
}

void appendPath(cairo_t* cr, const Path& path) {
  // Replaces whatever path the context held before.
  cairo_new_path(cr);
  double lastX = 0, lastY = 0;
  for (const auto& c : path.commands()) {
    const double* a = c.a;
    switch (c.verb) {
      case Path::Verb::moveTo: cairo_move_to(cr, a[0], a[1]); lastX = a[0], lastY = a[1]; break;
      case Path::Verb::lineTo: cairo_line_to(cr, a[0], a[1]); lastX = a[0], lastY = a[1]; break;
      case Path::Verb::quadTo: {
        // Cairo has only cubics: raise the degree.
        double c1x = lastX + 2.0 / 3 * (a[0] - lastX), c1y = lastY + 2.0 / 3 * (a[1] - lastY);
        // Each cubic control point lies two thirds of the way from an end to the quadratic's
        // control: (0, 0) via (3, 3) to (6, 0) gives (2, 2) and (4, 2).
        double c2x = a[2] + 2.0 / 3 * (a[0] - a[2]), c2y = a[3] + 2.0 / 3 * (a[1] - a[3]);
        cairo_curve_to(cr, c1x, c1y, c2x, c2y, a[2], a[3]);
        lastX = a[2], lastY = a[3];
        break;
      }
      case Path::Verb::cubicTo:
        cairo_curve_to(cr, a[0], a[1], a[2], a[3], a[4], a[5]);
        lastX = a[4], lastY = a[5];
        break;
      case Path::Verb::arc: {
        // A zero radius would make the scale below singular and put the context into an error
        // state.
        if (a[2] <= 0 || a[3] <= 0) break;
        cairo_save(cr);
        cairo_translate(cr, a[0], a[1]);
        cairo_scale(cr, a[2], a[3]);
        if (a[5] >= a[4]) cairo_arc(cr, 0, 0, 1, a[4], a[5]);
        else cairo_arc_negative(cr, 0, 0, 1, a[4], a[5]);
        // The path is not part of the saved state, so the arc stays while the scale goes; a later
        // stroke keeps an even width.
        cairo_restore(cr);
        lastX = a[0] + a[2] * std::cos(a[5]), lastY = a[1] + a[3] * std::sin(a[5]);
        break;
      }
      case Path::Verb::close: cairo_close_path(cr); break;
    }
  }
}

}  // namespace ui
