/*
 * Fills in what a new note lacks: its icon, its place and text from the selection, and a colour. A
 * tool calls onWillInsertByUser before willInsert, and the mark it leaves keeps the selection out.
 * Every change passes through updateAndCommit, which waits for the stored defaults if need be and
 * gives a colourless note one before the change itself. Coroutines share the _alive flag to notice
 * that the note has gone.
 */
#include "app/pdf/annotation/annotation_note.h"

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"

namespace vellora {
namespace {

constexpr std::int64_t kFallbackColor = 0xFFFDD835;

}  // namespace

AnnotationNote::AnnotationNote(const ElementType& kind, Bucket& bucket, ui::Json properties)
    : Annotation(kind, bucket, std::move(properties)) {}

AnnotationNote::~AnnotationNote() { *_alive = false; }

ui::Future<void> AnnotationNote::onWillInsertByUser(Offset, Offset) {
  _drawnBySession = true;
  return ui::Future<void>::value();
}

ui::Future<void> AnnotationNote::willInsert() {
  // A copy in the coroutine's frame, since the member can't be read once the note is destroyed.
  auto alive = _alive;
  co_await Annotation::willInsert();
  if (!*alive) co_return;
  properties.set("Name", "Comment");
  if (!_drawnBySession) co_await fromSelection(this, alive);
}

ui::Future<void> AnnotationNote::fromSelection(AnnotationNote* self, std::shared_ptr<bool> alive) {
  // Not a markup: the engine is not to mark the selected text.
  self->properties.set("@selection", false);
  const TextSelectionDetails details = co_await self->page().document.editor().currentTextSelectionDetails();
  // A negative first page means there is no selection; the note then keeps its rect and contents.
  if (!*alive || details.firstPage() < 0) co_return;
  // The centre of the selection's rect becomes the note's left top corner: a selection from (100,
  // 200) to (300, 220) puts it at (200, 210).
  const Offset corner = details.enclosedRect().center();
  self->properties.set("rect", JSONRect::toJSON(Rect::fromLTWH(corner.dx, corner.dy, kDefaultSizeInPoints,
                                                               kDefaultSizeInPoints)));
  self->properties.set("Contents", details.text);
}

ui::Future<void> AnnotationNote::updateAndCommit(ui::Json changes, std::function<void(ui::Json&)> modifier) {
  if (!annotationPrefs().loaded()) return updateWhenDefaultsLoaded(this, _alive, std::move(changes), std::move(modifier));
  giveDefaultColorIfNone();
  return Annotation::updateAndCommit(std::move(changes), std::move(modifier));
}

// Takes the change and modifier by value, because they must last until the defaults have loaded,
// after the caller has returned.
ui::Future<void> AnnotationNote::updateWhenDefaultsLoaded(AnnotationNote* self, std::shared_ptr<bool> alive,
                                                          ui::Json changes, std::function<void(ui::Json&)> modifier) {
  try {
    co_await annotationPrefs().ensureLoaded();
  } catch (const std::exception& error) {
    // Without the stored defaults the note still takes the kind's own colour and the change.
    self->logWarn(std::string("[note] 默认值加载失败: ") + error.what());
  }
  if (!*alive) co_return;
  self->giveDefaultColorIfNone();
  // Names the base version, as the defaults have been dealt with; the override would start the
  // same wait again if loading had failed.
  co_await self->Annotation::updateAndCommit(std::move(changes), std::move(modifier));
}

void AnnotationNote::giveDefaultColorIfNone() {
  // Only an element the engine knows can take a change; the base reports the others.
  if (deleted || id() == 0) return;
  const ui::Json color = attributes().getValue(Attribute::color);
  // A colour of 0 counts as none, here and for the stored default below, so a stored 0 leads to
  // kFallbackColor.
  if (color.isInt() && color.asInt() != 0) return;
  const ui::Json fallback = annotationPrefs().getValue(AnnotationTypes::note(), "C");
  const std::int64_t value = fallback.isInt() && fallback.asInt() != 0 ? fallback.asInt() : kFallbackColor;
  // Colours such as 0xFFFDD835 exceed a signed 32-bit integer, hence the 64-bit value; the cast
  // keeps its eight hex digits.
  attributes().setColor(ui::Color(static_cast<std::uint32_t>(value)));
}

}  // namespace vellora
