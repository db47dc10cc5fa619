/*
 * Moves ink strokes between page points, a compact saved text form and the point lists of an ink
 * annotation. Raw points are first shifted to a rectangle's corner, and the rectangle's size is
 * kept beside them as the reference for later scaling. buildInkList uses that size to stretch the
 * strokes onto a target rectangle, so points and size must belong together. The saved form holds
 * points only, and unpack measures the size anew.
 */
#include "app/pdf/annotation/path_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "app/pdf/annotation/pdf_number.h"

namespace vellora {
namespace {

std::optional<double> parseDouble(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters make the text unreadable, and so do "inf" and "nan", which from_chars
  // would accept as numbers.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

PathList PathList::fromRawPointsList(const std::vector<Stroke>& strokes) {
  return fromRawPointsList(strokes, calculateBoundingBox(strokes));
}

PathList PathList::fromRawPointsList(const std::vector<Stroke>& strokes, const Rect& rect) {
  std::vector<Stroke> moved;
  moved.reserve(strokes.size());
  for (const Stroke& stroke : strokes) {
    Stroke& to = moved.emplace_back();
    to.reserve(stroke.size());
    // With a rect at left 10 and top 20 the point (12, 30) becomes (2, 10). The rect need not
    // enclose the strokes; points outside it simply get coordinates below zero or beyond the size.
    for (const Offset& p : stroke) to.push_back({p.dx - rect.left, p.dy - rect.top});
  }
  return PathList(std::move(moved), Size{rect.width(), rect.height()});
}

PathList PathList::unpack(const ui::Json& list) {
  std::vector<Stroke> strokes;
  if (list.isArray()) {
    for (const ui::Json& entry : list.asArray()) {
      if (!entry.isArray()) continue;
      Stroke stroke;
      for (const ui::Json& item : entry.asArray()) {
        if (!item.isString()) continue;
        const std::string& text = item.asString();
        const std::size_t comma = text.find(',');
        if (comma == std::string::npos) continue;
        // Anything after a second comma is ignored, so "3,4,0.5" reads as the point (3, 4).
        const std::size_t next = text.find(',', comma + 1);
        const std::optional<double> x = parseDouble(std::string_view(text).substr(0, comma));
        const std::optional<double> y =
            parseDouble(std::string_view(text).substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1));
        if (x && y) stroke.push_back({*x, *y});
      }
      if (!stroke.empty()) strokes.push_back(std::move(stroke));
    }
  }
  // The points are kept as saved and not shifted again; only the extent of their box is used.
  const Rect box = calculateBoundingBox(strokes);
  return PathList(std::move(strokes), Size{box.width(), box.height()});
}

ui::Json PathList::pack() const {
  ui::Json list = ui::Json::array();
  for (const Stroke& stroke : strokes) {
    ui::Json texts = ui::Json::array();
    for (const Offset& p : stroke) texts.push_back(pdfNumberText(p.dx) + "," + pdfNumberText(p.dy));
    list.push_back(std::move(texts));
  }
  return list;
}

ui::Json PathList::buildInkList(const Rect& rect) const {
  // An axis without extent (a dot, a straight stroke) keeps its scale and sits in the middle.
  const auto axis = [](double extent, double target, double from) {
    // A width of 50 put onto a rect from 10 to 110 gives a scale of 2, so x = 25 lands on 60. With
    // a width of 0 the division is avoided: the scale is 1 and x = 0 lands on 10 + 100 / 2 = 60,
    // the middle.
    return extent > 0 ? std::pair{target / extent, from} : std::pair{1.0, from + target / 2};
  };
  const auto [sx, x0] = axis(size.width, rect.width(), rect.left);
  const auto [sy, y0] = axis(size.height, rect.height(), rect.top);
  ui::Json list = ui::Json::array();
  for (const Stroke& stroke : strokes) {
    ui::Json points = ui::Json::array();
    for (const Offset& p : stroke) points.push_back(ui::Json::array({sx * p.dx + x0, sy * p.dy + y0}));
    list.push_back(std::move(points));
  }
  return list;
}

Rect PathList::calculateBoundingBox(const std::vector<Stroke>& strokes) {
  std::optional<Rect> box;
  for (const Stroke& stroke : strokes) {
    for (const Offset& p : stroke) {
      // The first point found starts the box. Starting from the zero rectangle would pull the
      // origin into every result.
      if (!box) {
        box = Rect::fromLTRB(p.dx, p.dy, p.dx, p.dy);
        continue;
      }
      box->left = std::min(box->left, p.dx);
      box->top = std::min(box->top, p.dy);
      box->right = std::max(box->right, p.dx);
      box->bottom = std::max(box->bottom, p.dy);
    }
  }
  return box.value_or(Rect{});
}

std::string PathList::toString() const {
  std::string text = "PathList(" + pdfNumberText(size.width) + " x " + pdfNumberText(size.height) + ")";
  // Each stroke gets its own brackets, so one without points still shows up as an empty pair.
  for (const Stroke& stroke : strokes) {
    text += " [";
    for (std::size_t i = 0; i < stroke.size(); ++i) {
      if (i) text += " ";
      text += "(" + pdfNumberText(stroke[i].dx) + ", " + pdfNumberText(stroke[i].dy) + ")";
    }
    text += "]";
  }
  return text;
}

}  // namespace vellora
