/*
 * Prepares the editor when a mode starts, and restores it when content editing stops. Annotation
 * mode loads its defaults and signatures in sequence before it clears the selection; content mode
 * starts its tasks side by side. Attributes for the inspectors come from the matching preference
 * store. The signature tool's choice is kept as an index into the shared samples, resolved anew on
 * each request.
 */
#include "app/pdf/annotation/annotation_mode.h"

#include <algorithm>

#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/signature_samples.h"
#include "app/pdf/editor.h"
#include "app/pdf/face_manager.h"

namespace vellora {
void AnnotationMode::onActive() { ui::unawaited(activate(this, _alive)); }

// Static, with its own share of the flag, because the mode may be destroyed while this waits.
// `self` may be touched after a wait only once the flag has been checked.
ui::Future<void> AnnotationMode::activate(AnnotationMode* self, std::shared_ptr<bool> alive) {
  co_await annotationPrefs().ensureLoaded();
  if (!*alive) co_return;
  // Awaited for the loading; the count itself is dropped.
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
  if (savedSignatureCount) return savedSignatureCount();
  // The store is a parameter and not a capture: a coroutine keeps its parameters in its frame,
  // while captures would die with this temporary lambda at the end of the statement.
  return [](SignatureSampleManager& store) -> ui::Future<std::size_t> {
    co_await store.ensureLoaded();
    co_return store.samples().size();
  }(signatureSampleManager());
}

ui::Future<void> AnnotationMode::showAddSignature() {
  if (addSignature) return addSignature();
  return editor.addSignature();
}

SignatureSampleManager& AnnotationMode::signatureSampleManager() const { return vellora::signatureSampleManager(); }

std::shared_ptr<SignatureSample> AnnotationMode::activeSignature() const {
  const auto& samples = signatureSampleManager().samples();
  if (samples.empty()) return nullptr;
  // Covers the -1 of an unknown sample as well as a list that has shrunk: index 3 with three
  // samples gives the first.
  if (_activeSignatureIndex < 0 || static_cast<std::size_t>(_activeSignatureIndex) >= samples.size()) return samples.front();
  return samples[static_cast<std::size_t>(_activeSignatureIndex)];
}

void AnnotationMode::setActiveSignature(const SignatureSample& sample) {
  const auto& samples = signatureSampleManager().samples();
  // Matches by address, so an equal copy of a sample is not found and the choice falls back to the
  // first.
  auto it = std::find_if(samples.begin(), samples.end(), [&](const auto& s) { return s.get() == &sample; });
  _activeSignatureIndex = it == samples.end() ? -1 : it - samples.begin();
  notifyListeners();
}

void ContentMode::onActive() {
  ui::unawaited(editor.clearSelection());
  ui::unawaited(contentPrefs().ensureLoaded());
  ui::unawaited(faceManager().ensureLoaded());
  sendLinkOverlay(kLinkOverlayColor);
}

void ContentMode::onInactive() {
  // Started without waiting, so the tint may go off before the pages are saved.
  ui::unawaited(editor.document().saveShallowDirtyPages());
  sendLinkOverlay(0);
}

std::unique_ptr<AttributeSet> ContentMode::getAttributes(const ElementType& kind) {
  return contentPrefs().getAttributes(kind);
}

void ContentMode::sendLinkOverlay(std::int64_t color) {
  // Without a channel the request is dropped, not kept for later.
  if (PDFChannel* channel = editor.channel()) {
    ui::unawaited(channel->send(ui::Json::object({{"_name", "/Paint.LinkOverlay"}, {"color", color}})));
  }
}

}  // namespace vellora
