#include "app/pdf/annotation/annotation_mode.h"

#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/editor.h"
#include "app/pdf/face_manager.h"

namespace vellora {
void AnnotationMode::onActive() { ui::unawaited(activate(this, _alive)); }

ui::Future<void> AnnotationMode::activate(AnnotationMode* self, std::shared_ptr<bool> alive) {
  co_await annotationPrefs().ensureLoaded();
  if (!*alive) co_return;
  co_await self->loadSavedSignatureCount();
  if (*alive) co_await self->editor.clearSelection();
}

std::unique_ptr<AttributeSet> AnnotationMode::getAttributes(const ElementType& kind) {
  return annotationPrefs().getAttributes(kind);
}

std::string AnnotationMode::activeStampIconName() const {
  return annotationPrefs().getValue(AnnotationTypes::stamp(), "Name").stringOr("SBDraft");
}

void AnnotationMode::setActiveStampIconName(const std::string& name) {
  annotationPrefs().setValue(AnnotationTypes::stamp(), "Name", name);
  notifyListeners();
}

ui::Future<std::size_t> AnnotationMode::loadSavedSignatureCount() {
  if (!savedSignatureCount) return ui::Future<std::size_t>::value(0);
  return savedSignatureCount();
}

void ContentMode::onActive() {
  ui::unawaited(editor.clearSelection());
  ui::unawaited(contentPrefs().ensureLoaded());
  ui::unawaited(faceManager().ensureLoaded());
  sendLinkOverlay(kLinkOverlayColor);
}

void ContentMode::onInactive() {
  ui::unawaited(editor.document().saveShallowDirtyPages());
  sendLinkOverlay(0);
}

std::unique_ptr<AttributeSet> ContentMode::getAttributes(const ElementType& kind) {
  return contentPrefs().getAttributes(kind);
}

void ContentMode::sendLinkOverlay(std::int64_t color) {
  if (PDFChannel* channel = editor.channel()) {
    ui::unawaited(channel->send(ui::Json::object({{"_name", "/Paint.LinkOverlay"}, {"color", color}})));
  }
}

}  // namespace vellora
