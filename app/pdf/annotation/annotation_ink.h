// Freehand ink: the strokes drawn with the pen, sent as "InkList"; the engine computes the rect and
// the appearance. One press draws one stroke.
#pragma once

#include <vector>

#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/path_list.h"

namespace vellora {

class AnnotationInk : public Annotation {
public:
  AnnotationInk(const ElementType& kind, Bucket& bucket, ui::Json properties);

  const std::vector<Stroke>& strokes() const { return _strokes; }
  // Reads "InkList" leniently: every list entry is a stroke (possibly empty), every [x, y] of two
  // numbers in it a point, anything else is skipped. Not a list: the strokes stay.
  void unpackPaths();

  // The strokes' points as they are, in page coordinates: a dot or a straight stroke keeps its ink.
  static ui::Json inkListOf(const std::vector<Stroke>& strokes);

protected:
  ui::Future<void> onWillInsertByUser(Offset start, Offset current) override;
  ui::Future<void> onDragWhenInserting(Offset start, Offset current) override;

private:
  // Commits the whole ink list; moves that come while one is under way join the next commit.
  ui::Future<void> updateInkList();

  std::vector<Stroke> _strokes;
  bool _committing = false;
  bool _commitAgain = false;
};

}  // namespace vellora
