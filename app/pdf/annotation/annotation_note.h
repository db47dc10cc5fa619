// Notes (PDF subtype "Text"): a small comment icon. One made from the text selection sits beside
// it and carries its text; one drawn with the tool takes the drawn or default rect.
#pragma once

#include <memory>

#include "app/pdf/annotation/annotation.h"

namespace vellora {

class AnnotationNote : public Annotation {
public:
  // The icon's side in points, and in page units (the note tool's click size).
  static constexpr double kDefaultSizeInPoints = 18;
  static constexpr double kDefaultSize = kDefaultSizeInPoints * 4 / 3;

  AnnotationNote(const ElementType& kind, Bucket& bucket, ui::Json properties);
  ~AnnotationNote() override;

  // The "Comment" icon; without a session, the rect, text and flag of the current text selection.
  ui::Future<void> willInsert() override;
  // A note without a colour (none or 0) first gets the kind's default, committed on its own.
  ui::Future<void> updateAndCommit(ui::Json changes, std::function<void(ui::Json&)> modifier = {}) override;

protected:
  ui::Future<void> onWillInsertByUser(Offset start, Offset current) override;

private:
  static ui::Future<void> fromSelection(AnnotationNote* self, std::shared_ptr<bool> alive);
  static ui::Future<void> updateWhenDefaultsLoaded(AnnotationNote* self, std::shared_ptr<bool> alive, ui::Json changes,
                                                   std::function<void(ui::Json&)> modifier);
  void giveDefaultColorIfNone();

  bool _drawnBySession = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora
