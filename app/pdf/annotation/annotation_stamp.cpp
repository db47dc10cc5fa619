/*
 * Builds a stamp's appearance from its name and commits it together with the rect. Placing stores
 * the mode's active stamp name in the local properties; drags of the placement, and changes of
 * colour or thickness, go through updateStamp, which looks the name up again. A name outside the
 * catalogue still gets its rect committed.
 */
#include "app/pdf/annotation/annotation_stamp.h"

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"

namespace vellora {

std::string AnnotationStamp::iconName() const {
  const ui::Json& name = properties["Name"];
  if (name.isString() && !name.asString().empty()) return name.asString();
  return StampIcons::draft().name;
}

ui::Json AnnotationStamp::apStream() const {
  const StampIconData* entry = icon();
  if (!entry) return nullptr;
  const ui::Json resources = ui::Json::object(
      {{"ExtGState", ui::Json::object({{"GS1", ui::Json::object({{"Type", "/ExtGState"},
                                                                 {"BM", "/Normal"},
                                                                 {"AIS", false},
                                                                 {"CA", 1},
                                                                 {"ca", 1}})}})},
       {"Font", ui::Json::object({{"F1", ui::Json::object({{"Type", "/Font"},
                                                           {"Subtype", "/Type1"},
                                                           {"Encoding", "/WinAnsiEncoding"},
                                                           {"BaseFont", "/Helvetica-Bold"}})}})}});
  // The box is the icon's own size and not the annotation's rect: an icon 120 by 40 gives [0, 0,
  // 120, 40] however large the stamp is dragged.
  return ui::Json::object({{"N", ui::Json::object({{"@type", "stream"},
                                                   {"@data", entry->rectangleStream()},
                                                   {"@usingFormSpace", true},
                                                   {"@bbox", ui::Json::array({0.0, 0.0, entry->size.width, entry->size.height})},
                                                   {"Resources", resources}})}});
}

ui::Future<void> AnnotationStamp::updateStamp(const Rect& rect) {
  ui::Json changes = ui::Json::object({{"rect", JSONRect::toJSON(rect)}});
  // The new rect holds at once: a placing drag measures the stamp before the engine answers.
  properties.set("rect", changes["rect"]);
  ui::Json appearance = apStream();
  if (appearance.isNull()) {
    logWarn("[stamp] 认不出的图章名,保留文件里的外观: " + iconName());
  } else {
    // Without a catalogue entry the key stays out of the changes altogether, so no null appearance
    // is sent.
    changes.set("AP", std::move(appearance));
  }
  return updateAndCommit(std::move(changes));
}

void AnnotationStamp::onAttributeChanged(Attribute attribute) {
  // The rect stays as it is; going through updateStamp sends the appearance again. Nothing waits
  // for the commit.
  if (attribute == Attribute::color || attribute == Attribute::thickness) ui::unawaited(updateStamp(rect()));
}

ui::Future<void> AnnotationStamp::onWillInsertByUser(Offset, Offset) {
  // Has to be set before a drag builds an appearance, since iconName reads this property and falls
  // back to the draft stamp without it.
  properties.set("Name", static_cast<AnnotationMode&>(page().document.editor().annotationMode()).activeStampIconName());
  return ui::Future<void>::value();
}

ui::Future<void> AnnotationStamp::onDragWhenInserting(Offset start, Offset current) {
  return updateStamp(Rect::fromPoints(start, current));
}

}  // namespace vellora
