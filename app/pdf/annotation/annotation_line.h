// A straight line with optional open arrow heads: the module draws its appearance itself, a filled
// outline from `LinePath`, and hit-tests the same outline. Either end is dragged by a round
// handle, the body moves both.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/line_path.h"

namespace vellora {

class AnnotationLine : public Annotation {
public:
  static constexpr double kHandleSize = 12;

  AnnotationLine(const ElementType& kind, Bucket& bucket, ui::Json properties);

  // From "L"; both (0, 0) unless it holds exactly two points.
  Offset lineStartPoint() const;
  Offset lineEndPoint() const;
  const LinePath& path() const { return _path; }

  // Rebuilds the outline and commits "L", "rect" and "AP"; a line without its colour, thickness or
  // ending has no outline to draw and commits "L" alone.
  ui::Future<void> setLinePoints(Offset start, Offset end);

  // The appearance content of an outline in `color`, `thickness` points wide.
  static std::string streamText(const LinePath& path, ui::Color color, double thickness);

  bool hitTest(Offset pagePoint) const override;
  void onMoved(Offset offset) override;
  void onAttributeChanged(Attribute attribute) override;
  std::vector<std::string> draggableHandleNames() const override { return {"lineStart", "lineEnd"}; }
  void onDragStart(DragSession& session) override;
  void onDragUpdate(DragSession& session) override;
  void onDragEnd(DragSession& session) override;

protected:
  ui::Future<void> onWillInsertByUser(Offset start, Offset current) override;
  ui::Future<void> onDragWhenInserting(Offset start, Offset current) override;
  std::unique_ptr<DraggableArea> makeDraggableArea(const std::string& name, const Rect& rect) override;

private:
  std::pair<Offset, Offset> linePoints() const;
  // Undo puts the line back at `points` and leaves the way back for redo.
  void pushModifyUndo(std::pair<Offset, Offset> points);

  LinePath _path;
  // The end points when the current drag started.
  std::optional<std::pair<Offset, Offset>> _dragStart;
};

}  // namespace vellora
