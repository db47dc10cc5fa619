/*
 * Keeps an ink annotation's strokes in memory and mirrors them to "InkList". Strokes come either
 * from the properties, through unpackPaths, or from the pointer, through the insert and drag
 * steps, and updateInkList sends the whole list to the engine, one commit at a time.
 */
#include "app/pdf/annotation/annotation_ink.h"

namespace vellora {
namespace {

ui::Json inkChanges(const std::vector<Stroke>& strokes) {
  return ui::Json::object({{"InkList", AnnotationInk::inkListOf(strokes)}});
}

}  // namespace

AnnotationInk::AnnotationInk(const ElementType& kind, Bucket& bucket, ui::Json properties)
    : Annotation(kind, bucket, std::move(properties)) {
  // Qualified with this-> because the parameter of the same name has been moved from.
  if (this->properties.contains("InkList")) unpackPaths();
}

void AnnotationInk::unpackPaths() {
  const ui::Json& list = properties["InkList"];
  if (!list.isArray()) return;
  _strokes.clear();
  for (const ui::Json& entry : list.asArray()) {
    if (!entry.isArray()) continue;
    Stroke& stroke = _strokes.emplace_back();
    for (const ui::Json& point : entry.asArray()) {
      if (!point.isArray() || point.asArray().size() != 2 || !point[0].isNumber() || !point[1].isNumber()) continue;
      stroke.push_back({point[0].asDouble(), point[1].asDouble()});
    }
  }
}

ui::Json AnnotationInk::inkListOf(const std::vector<Stroke>& strokes) {
  ui::Json list = ui::Json::array();
  for (const Stroke& stroke : strokes) {
    ui::Json points = ui::Json::array();
    for (const Offset& p : stroke) points.push_back(ui::Json::array({p.dx, p.dy}));
    list.push_back(std::move(points));
  }
  return list;
}

ui::Future<void> AnnotationInk::onWillInsertByUser(Offset start, Offset current) {
  Stroke stroke{start};
  // A press that has not moved yet stays a single point instead of the same point twice.
  if (current != start) stroke.push_back(current);
  _strokes = {std::move(stroke)};
  // The new annotation goes to the engine with its first points.
  properties.set("InkList", inkListOf(_strokes));
  return ui::Future<void>::value();
}

ui::Future<void> AnnotationInk::onDragWhenInserting(Offset, Offset current) {
  if (_strokes.empty()) _strokes.emplace_back();
  // The release repeats the last move's point: nothing new to draw.
  if (!_strokes.back().empty() && _strokes.back().back() == current) return ui::Future<void>::value();
  _strokes.back().push_back(current);
  return updateInkList();
}

ui::Future<void> AnnotationInk::updateInkList() {
  // The new point is already in _strokes, so raising the flag is enough: three moves during one
  // commit lead to one further commit, not three.
  if (_committing) {
    _commitAgain = true;
    co_return;
  }
  _committing = true;
  // A copy of the shared flag, readable even when the element is destroyed during the await.
  const std::shared_ptr<bool> alive = aliveFlag();
  do {
    // Cleared before the list is built, so that a move arriving during the await raises it again
    // and is not lost.
    _commitAgain = false;
    // Named: a braced temporary inside a coroutine's expression trips this compiler.
    ui::Json changes = inkChanges(_strokes);
    co_await updateAndCommit(std::move(changes));
    if (!*alive) co_return;
  } while (_commitAgain);
  _committing = false;
}

}  // namespace vellora
