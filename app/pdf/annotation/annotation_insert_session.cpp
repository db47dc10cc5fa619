/*
 * Carries one pointer gesture from press to release: the start pauses the undo manager, the first
 * move inserts the annotation, later moves reshape it, and the release settles its size or removes
 * it, resumes undo and pushes one entry. A cancel removes what was inserted. The free-text variant
 * puts off all drawing to the release, and a signature with none saved leaves the gesture for a
 * separate step that asks for one first. Since the session can be detached during an await, the
 * steps check for that before using the editor further.
 */
#include "app/pdf/annotation/annotation_insert_session.h"

#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"

namespace vellora {

AnnotationInsertSession::AnnotationInsertSession(Bucket& bucket) : InsertSession(bucket) {}

AnnotationInsertSession::~AnnotationInsertSession() {
  // _pausedUndo is still set only when neither onEnd nor onCancel got as far as closeInternal.
  if (_pausedUndo && !detached()) closeInternal();
}

bool AnnotationInsertSession::hasInsertDefaultSize() const { return AnnotationPrefs::hasInsertDefaultSize(type); }

bool AnnotationInsertSession::reachInsertThreshold() const {
  const Rect r = _annotation ? _annotation->rect() : placeholderRect();
  const double threshold = AnnotationPrefs::getInsertThreshold(type);
  // Both sides must reach the threshold: with 10, a rect of 30 by 4 falls short. Before the
  // insertion the placeholder's rect is measured instead.
  return r.width() >= threshold && r.height() >= threshold;
}

void AnnotationInsertSession::adjustPointsToMeetDefaultSizeIfNeeded(bool always) {
  if (reachInsertThreshold()) return;
  const auto& event = currentEvent();
  if (!always && !(event && (event->isUp() || event->isCancel()))) return;
  const Size size = AnnotationPrefs::getInsertDefaultSize(type, bucket.page);
  // With a default size of 100 by 50 and the pointer at (200, 300), the points become (150, 275)
  // and (250, 325).
  const Rect r = Rect::fromCenter(currentPosition, size.width, size.height);
  startPosition = r.topLeft();
  currentPosition = r.bottomRight();
}

ui::Future<void> AnnotationInsertSession::insert(bool adjust) {
  // Moves can arrive while the engine is still awaited; without this guard a second one would
  // insert a second annotation.
  if (inserting) co_return;
  inserting = true;
  if (adjust) adjustPointsToMeetDefaultSizeIfNeeded();
  auto self = std::static_pointer_cast<AnnotationInsertSession>(shared_from_this());
  // A named argument: a braced temporary handed to a coroutine is destroyed twice by this compiler.
  AnnotationBucket::CreateOptions options;
  options.session = std::move(self);
  // A drag that has no area yet starts at one unit and grows with the pointer, instead of first
  // jumping to the default size.
  options.emptyRectAction = AnnotationCreateEmptyRectAction::onePixel;
  _annotation = co_await AnnotationBucket::createAndInsert(bucket, type, std::move(options));
  inserting = false;
}

void AnnotationInsertSession::closeInternal() {
  _pausedUndo = false;
  editor().undoManager().resume();
}

ui::Future<bool> AnnotationInsertSession::onStart() {
  if (&type == &AnnotationTypes::signature()) {
    auto& mode = static_cast<AnnotationMode&>(editor().annotationMode());
    const std::size_t saved = co_await mode.loadSavedSignatureCount();
    if (detached()) co_return false;
    if (saved == 0) {
      // Not awaited, so the start can answer at once; the shared pointer keeps the session alive
      // for the step. The undo manager has not been paused on this path.
      ui::unawaited(addSignatureStep(std::static_pointer_cast<AnnotationInsertSession>(shared_from_this())));
      co_return false;
    }
  }
  editor().undoManager().pause();
  _pausedUndo = true;
  co_return true;
}

ui::Future<void> AnnotationInsertSession::addSignatureStep(std::shared_ptr<AnnotationInsertSession> self) {
  co_await ui::delay(kAddSignatureDelay);
  if (self->detached()) co_return;
  auto& mode = static_cast<AnnotationMode&>(self->editor().annotationMode());
  co_await mode.showAddSignature();
  if (self->detached()) co_return;
  // Counted again after the dialog: still zero means there is no signature to place.
  if (co_await mode.loadSavedSignatureCount() == 0 || self->detached()) co_return;
  // Here the undo manager is not paused: the bucket's own entry stands for the insertion.
  self->adjustPointsToMeetDefaultSizeIfNeeded(true);
  co_await self->insert();
  if (self->detached() || !self->_annotation || !self->_annotation->inserted) co_return;
  co_await self->_annotation->dragWhenInserting(self->startPosition, self->currentPosition);
  self->selectOnNextTurn(self->_annotation, false);
}

ui::Future<void> AnnotationInsertSession::onMove() {
  // A note does not follow the pointer; its insertion is left to onEnd.
  if (&type == &AnnotationTypes::note()) co_return;
  if (!_annotation) {
    co_await insert();
  } else {
    // Not awaited, so that a move does not wait for the engine's reply to the one before.
    ui::unawaited(_annotation->dragWhenInserting(startPosition, currentPosition));
  }
}

ui::Future<void> AnnotationInsertSession::onEnd() {
  if (_annotation) {
    // A kind with a default size is enlarged when drawn too small; a kind without one is removed
    // again.
    if (hasInsertDefaultSize() || reachInsertThreshold()) {
      adjustPointsToMeetDefaultSizeIfNeeded();
      co_await _annotation->dragWhenInserting(startPosition, currentPosition);
    } else {
      logWarn("DELETE ( too small ), rect: " + _annotation->logText());
      co_await _annotation->remove();
      _annotation = nullptr;
    }
  } else if (insertOnClick && hasInsertDefaultSize()) {
    co_await insert(true);
    if (_annotation) co_await _annotation->dragWhenInserting(startPosition, currentPosition);
  }
  // Undo resumes before the push below, whose single entry stands for the insertion and all the
  // reshaping done during the pause.
  closeInternal();
  // An annotation the engine refused is out of its bucket: there is nothing to undo or select.
  if (!_annotation || !_annotation->inserted || _annotation->deleted || detached()) co_return;
  Annotation* made = _annotation;
  // The entry can outlive the page. It holds a plain pointer to the annotation, so the bucket's
  // flag is tested before that pointer is used.
  std::shared_ptr<bool> alive = bucket.aliveFlag();
  editor().undoManager().push("Insert Annotation", [made, alive](const std::string&) -> ui::Future<void> {
    if (!*alive) return ui::Future<void>::value();
    made->deleted = true;
    return made->bucket.remove(*made, true);
  });
  didInsertByGesture();
}

void AnnotationInsertSession::didInsertByGesture() { selectOnNextTurn(_annotation, &type == &AnnotationTypes::link()); }

ui::Future<void> AnnotationInsertSession::onCancel() {
  if (_annotation) {
    co_await _annotation->remove();
    _annotation = nullptr;
  }
  closeInternal();
}

ui::Future<void> FreeTextInsertSession::onMove() {
  // Nothing is inserted while dragging, so this flag lets a dragged gesture take the click branch
  // of the base onEnd.
  insertOnClick = true;
  return ui::Future<void>::value();
}

ui::Future<void> FreeTextInsertSession::onEnd() {
  const Size size = AnnotationPrefs::getInsertDefaultSize(type, bucket.page);
  const Offset at = currentPosition;
  // The box begins at the pointer and is centred on it vertically: a release at (50, 100) with a
  // size of 120 by 20 gives (50, 90) to (170, 110).
  startPosition = {at.dx, at.dy - size.height / 2};
  currentPosition = {at.dx + size.width, at.dy - size.height / 2 + size.height};
  co_await AnnotationInsertSession::onEnd();
  if (!annotation() || !annotation()->inserted || detached()) co_return;
  if (auto* box = dynamic_cast<AnnotationText*>(annotation())) box->initRectForNewAnnotation();
  // Selected here and not in didInsertByGesture, which is empty for this class, so that the box
  // has its initial rect first.
  selectOnNextTurn(annotation(), true);
}

}  // namespace vellora
