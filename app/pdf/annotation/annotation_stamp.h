// A rubber stamp: the built-in business stamps get the module's own appearance whenever they are
// placed or their look changes; any other stamp keeps the appearance the file has for it.
#pragma once

#include <string>

#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/stamp_icons.h"

namespace vellora {

class AnnotationStamp : public Annotation {
public:
  using Annotation::Annotation;

  // "Name" when it is a non-empty text, else the draft stamp's.
  std::string iconName() const;
  const StampIconData* icon() const { return StampIcons::find(iconName()); }
  // The built-in appearance; null for a stamp outside the catalogue.
  ui::Json apStream() const;
  // Commits the rect, with the built-in appearance when there is one.
  ui::Future<void> updateStamp(const Rect& rect);

  void onAttributeChanged(Attribute attribute) override;

protected:
  ui::Future<void> onWillInsertByUser(Offset start, Offset current) override;
  ui::Future<void> onDragWhenInserting(Offset start, Offset current) override;
};

}  // namespace vellora
