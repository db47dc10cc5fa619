// Drawing a new annotation with the active tool: it is inserted as soon as the pointer moves and
// reshaped while it is dragged; a click inserts a kind's default size. The undo manager is paused
// for the gesture, which leaves one "Insert Annotation" entry.
#pragma once

#include "app/pdf/annotation/annotation.h"
#include "app/pdf/insert_session.h"

namespace vellora {

class AnnotationInsertSession : public InsertSession {
public:
  static constexpr std::chrono::milliseconds kAddSignatureDelay{200};

  explicit AnnotationInsertSession(Bucket& bucket);
  // A gesture whose step failed still hands the undo manager back.
  ~AnnotationInsertSession() override;

  PDFElement* element() const override { return _annotation; }
  Annotation* annotation() const { return _annotation; }

protected:
  ui::Future<bool> onStart() override;
  ui::Future<void> onMove() override;
  ui::Future<void> onEnd() override;
  ui::Future<void> onCancel() override;
  // The gesture inserted its annotation: it is selected on the next turn (a link also edited).
  virtual void didInsertByGesture();

  // Inserts once; with `adjust`, a gesture below the threshold first becomes the default size.
  ui::Future<void> insert(bool adjust = false);
  bool reachInsertThreshold() const;
  // Only at a release or a cancel (or when `always`): a gesture below the threshold becomes a rect
  // of the kind's default size centred on the current position.
  void adjustPointsToMeetDefaultSizeIfNeeded(bool always = false);
  bool hasInsertDefaultSize() const;
  void closeInternal();

private:
  static ui::Future<void> addSignatureStep(std::shared_ptr<AnnotationInsertSession> self);

  Annotation* _annotation = nullptr;
  bool _pausedUndo = false;
};

// A free-text box starts at the release point at the default size; nothing is drawn while dragging.
class FreeTextInsertSession : public AnnotationInsertSession {
public:
  using AnnotationInsertSession::AnnotationInsertSession;

protected:
  ui::Future<void> onMove() override;
  ui::Future<void> onEnd() override;
  void didInsertByGesture() override {}
};

}  // namespace vellora
