// A signature placed from the window's active sample: an ink annotation for the engine, marked as a
// signature, whose strokes are the sample's stretched into the rect the user drags out.
#pragma once

#include "app/pdf/annotation/annotation.h"

namespace vellora {

class AnnotationSignature : public Annotation {
public:
  AnnotationSignature(const ElementType& kind, Bucket& bucket, ui::Json properties);

  // Commits the rect with the active sample's strokes, colour and thickness; nothing without a
  // sample.
  ui::Future<void> updateInsertingSignature(Rect rect);

protected:
  ui::Future<void> onWillInsertByUser(Offset start, Offset current) override;
  ui::Future<void> onDragWhenInserting(Offset start, Offset current) override;

private:
  // The active sample's look and strokes for `rect`, or null without a sample.
  ui::Future<ui::Json> signatureProps(Rect rect);
};

}  // namespace vellora
