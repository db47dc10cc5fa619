/*
 * Keeps a line's end points, outline and drawn appearance in step. Drags, moves, undo, insertion
 * and changes of colour, thickness or ending lead to setLinePoints, which rebuilds the outline and
 * commits it together with the points. The points live in "L" and are parsed anew on each read,
 * while the outline stays in _path for hit tests. A drag works from the points saved at its start,
 * so the calls must come in the order start, updates, end.
 */
#include "app/pdf/annotation/annotation_line.h"

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/pdf_number.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/pdf_page.h"

namespace vellora {
namespace {

constexpr double kUnitsPerPoint = 4.0 / 3;

// The body moves the whole line; it follows the element's rect and draws nothing of its own.
class LineBodyArea final : public DraggableArea {
public:
  LineBodyArea(PDFPage& page, const Rect& rect) : _page(page), _rect(rect) {}
  const std::string& name() const override { return _name; }
  PDFPage& page() const override { return _page; }
  bool contains(Offset pagePoint) const override { return _rect.contains(pagePoint); }
  void setRect(const Rect& rect) override { _rect = rect; }
  std::string cursor() const override { return "Move"; }
  Rect rect() const override { return _rect; }

private:
  std::string _name = "move";
  PDFPage& _page;
  Rect _rect;
};

// A round handle on one end point, wherever the line's rect lies.
class LineEndArea final : public DraggableArea {
public:
  // The line is held by reference and must outlive the handle. The empty rect passed here is
  // ignored; the call places the handle at its end point from the start.
  LineEndArea(const AnnotationLine& line, std::string name) : _line(line), _name(std::move(name)) { setRect({}); }
  const std::string& name() const override { return _name; }
  PDFPage& page() const override { return _line.page(); }
  bool contains(Offset pagePoint) const override { return _rect.contains(pagePoint); }
  // Takes the call as a signal to read the end point again and drops the given rect. An end at
  // (100, 50) gives a handle from (94, 44) to (106, 56). Between calls the handle stays where it
  // was, even if the line changes.
  void setRect(const Rect&) override {
    const Offset at = _name == "lineStart" ? _line.lineStartPoint() : _line.lineEndPoint();
    _rect = Rect::fromCenter(at, AnnotationLine::kHandleSize, AnnotationLine::kHandleSize);
  }
  DraggableAreaStyle style() const override { return DraggableAreaStyle::circleHandle; }
  Rect rect() const override { return _rect; }

private:
  const AnnotationLine& _line;
  std::string _name;
  Rect _rect;
};

ui::Json pointJson(Offset p) { return ui::Json::array({p.dx, p.dy}); }

}  // namespace

// The base must take `properties` first, since the end points and the thickness for _path are read
// from it. The end point goes in before the start, as in setLinePoints. A missing thickness counts
// as 0.
AnnotationLine::AnnotationLine(const ElementType& kind, Bucket& bucket, ui::Json properties)
    : Annotation(kind, bucket, std::move(properties)),
      _path(lineEndPoint(), lineStartPoint(), attributes().thickness().value_or(0) * kUnitsPerPoint) {}

// Entries that are not arrays are skipped and don't count towards the two points, so [[10, 20],
// "x", [30, 40]] still gives a line. A coordinate that is missing or no number becomes 0 and extra
// ones are ignored: [[5], [1, 2, 3]] gives (5, 0) and (1, 2).
std::pair<Offset, Offset> AnnotationLine::linePoints() const {
  const ui::Json& list = properties["L"];
  if (!list.isArray()) return {};
  std::vector<std::vector<double>> points;
  for (const ui::Json& entry : list.asArray()) {
    if (!entry.isArray()) continue;
    std::vector<double> numbers;
    for (const ui::Json& n : entry.asArray()) numbers.push_back(jsonDouble(n).value_or(0));
    points.push_back(std::move(numbers));
  }
  if (points.size() != 2) return {};
  const auto at = [](const std::vector<double>& p) { return Offset{p.size() > 0 ? p[0] : 0, p.size() > 1 ? p[1] : 0}; };
  return {at(points[0]), at(points[1])};
}

Offset AnnotationLine::lineStartPoint() const { return linePoints().first; }
Offset AnnotationLine::lineEndPoint() const { return linePoints().second; }

// The outline already has the line's width, so it is filled: `rg` sets the fill colour, and `w`
// has no effect on a fill. The name GS0 must match the entry in the resources that setLinePoints
// sends along.
std::string AnnotationLine::streamText(const LinePath& path, ui::Color color, double thickness) {
  const Rect& box = path.enclosedRect();
  std::string text = "/GS0 gs " + pdfNumberText(color.red() / 255.0) + " " + pdfNumberText(color.green() / 255.0) + " " +
                     pdfNumberText(color.blue() / 255.0) + " rg " + pdfNumberText(thickness) + " w ";
  bool first = true;
  for (const Offset& p : path.points()) {
    // Moves the origin to the box's lower left corner, turns y upwards as PDF has it and scales
    // page units to points. With box.left 100 and box.bottom 200, the point (140, 180) becomes
    // (30, 15).
    text += pdfNumberText((p.dx - box.left) * 0.75) + " " + pdfNumberText((box.bottom - p.dy) * 0.75) + " ";
    text += first ? " m " : " l ";
    first = false;
  }
  return text + "h f ";
}

ui::Future<void> AnnotationLine::setLinePoints(Offset start, Offset end) {
  const ui::Json line = ui::Json::array({pointJson(start), pointJson(end)});
  const std::optional<double> thickness = attributes().thickness();
  const std::optional<EndingAttribute> ending = attributes().ending();
  if (!properties["C"].isInt() || !thickness || !ending) {
    logWarn("[line] 缺少颜色、线宽或端点样式,只更新端点: " + logText());
    return updateAndCommit(ui::Json::object({{"L", line}}));
  }
  const ui::Color color = *attributes().color();
  // Replaced before the commit, so hit tests follow the new outline without waiting for it. Any
  // ending other than none asks for an arrow; the style itself is not passed on.
  _path = LinePath(end, start, *thickness * kUnitsPerPoint,
                   {.startArrow = ending->start != EndingStyle::none, .endArrow = ending->end != EndingStyle::none});
  // Defines the GS0 state that the content selects: normal blending and full opacity, for strokes
  // (CA) as for fills (ca).
  const ui::Json resources = ui::Json::object(
      {{"ExtGState", ui::Json::object({{"GS0", ui::Json::object({{"AIS", false},
                                                                 {"BM", "/Normal"},
                                                                 {"CA", 1},
                                                                 {"Type", "/ExtGState"},
                                                                 {"ca", 1}})}})}});
  const ui::Json normal = ui::Json::object({{"@type", "stream"},
                                            {"@data", streamText(_path, color, *thickness)},
                                            {"@usingFormSpace", true},
                                            {"Resources", resources}});
  // The outline's rect holds at once, for hit tests and handles before the engine answers.
  properties.set("rect", JSONRect::toJSON(_path.enclosedRect()));
  // The points, rect and appearance go out in one change because the content's coordinates are
  // relative to this very rect.
  return updateAndCommit(ui::Json::object({{"L", line},
                                           {"rect", JSONRect::toJSON(_path.enclosedRect())},
                                           {"AP", ui::Json::object({{"N", normal}})}}));
}

// The rect alone would be too generous: for a diagonal line it covers large empty corners, which
// the outline test rules out.
bool AnnotationLine::hitTest(Offset pagePoint) const { return rect().contains(pagePoint) && _path.contains(pagePoint); }

void AnnotationLine::onMoved(Offset offset) {
  ui::unawaited(setLinePoints(lineStartPoint() + offset, lineEndPoint() + offset));
}

// These three are baked into the appearance stream, so it has to be built again, with the end
// points unchanged.
void AnnotationLine::onAttributeChanged(Attribute attribute) {
  if (attribute == Attribute::color || attribute == Attribute::thickness || attribute == Attribute::ending) {
    ui::unawaited(setLinePoints(lineStartPoint(), lineEndPoint()));
  }
}

void AnnotationLine::onDragStart(DragSession&) { _dragStart = linePoints(); }

// The delta is added to the points saved at the start, so it must be the whole way since then and
// not the last step. From (10, 10), deltas of (5, 0) and then (8, 0) end at (18, 10). Without a
// saved start the call does nothing.
void AnnotationLine::onDragUpdate(DragSession& session) {
  if (!_dragStart) return;
  auto [start, end] = *_dragStart;
  const std::string& area = session.areaName();
  if (area == "lineStart" || area == "move") start = start + session.delta;
  if (area == "lineEnd" || area == "move") end = end + session.delta;
  ui::unawaited(setLinePoints(start, end));
}

void AnnotationLine::onDragEnd(DragSession& session) {
  // Clears the saved points whatever follows, so a late update can't move the line. A drag gives
  // one undo entry however many updates it had, and a press without movement gives none.
  std::optional<std::pair<Offset, Offset>> before = std::exchange(_dragStart, std::nullopt);
  if (before && session.dragged()) pushModifyUndo(*before);
}

void AnnotationLine::pushModifyUndo(std::pair<Offset, Offset> points) {
  // The undo manager may keep this entry longer than the line lives, hence the flag, checked
  // before any member is used.
  host().elementUndoManager().push("Modify Line", [this, alive = aliveFlag(), points](const std::string&) {
    if (!*alive) return ui::Future<void>::value();
    // Has to run before the points change, as it records the current ones. After a drag from A to
    // B, undo saves B and returns to A; running the saved entry then saves A and goes to B.
    pushModifyUndo(linePoints());
    return setLinePoints(points.first, points.second);
  });
}

// Sets the remembered ending before the first drag step, because setLinePoints builds no outline
// for a line without one.
ui::Future<void> AnnotationLine::onWillInsertByUser(Offset, Offset) {
  const ui::Json ending = annotationPrefs().getValue(kind, "@ending");
  if (!ending.isNull()) properties.set("@ending", ending);
  return ui::Future<void>::value();
}

ui::Future<void> AnnotationLine::onDragWhenInserting(Offset start, Offset current) { return setLinePoints(start, current); }

std::unique_ptr<DraggableArea> AnnotationLine::makeDraggableArea(const std::string& name, const Rect& rect) {
  if (name == "move") return std::make_unique<LineBodyArea>(page(), rect);
  // The end handles find their own place from the line, so `rect` is not passed to them.
  if (name == "lineStart" || name == "lineEnd") return std::make_unique<LineEndArea>(*this, name);
  return Annotation::makeDraggableArea(name, rect);
}

}  // namespace vellora
