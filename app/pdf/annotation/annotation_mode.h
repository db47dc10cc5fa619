// The annotation and content modes: the defaults their inspectors edit, and what each does when it
// becomes the editor's mode or stops being it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/pdf/mode.h"
#include "toolkit/base/future.h"

namespace vellora {

class SignatureSampleManager;
struct SignatureSample;

class AnnotationMode : public Mode {
public:
  using Mode::Mode;
  ~AnnotationMode() override { *_alive = false; }

  std::string domain() const override { return kAnnotation; }
  // Waits for the defaults and the saved signatures, then clears the selection.
  void onActive() override;
  std::unique_ptr<AttributeSet> getAttributes(const ElementType& kind) override;

  // The stamp tool's stamp: the stamp kind's remembered "Name".
  std::string activeStampIconName() const;
  void setActiveStampIconName(const std::string& name);

  // The saved signatures as the signature tool needs them: how many there are once loaded (none
  // until the signature store is set).
  std::function<ui::Future<std::size_t>()> savedSignatureCount;
  // Shows an add-signature dialog in place of the editor's own; completes when it closed.
  std::function<ui::Future<void>()> addSignature;

  ui::Future<std::size_t> loadSavedSignatureCount();
  // The add-signature dialog of the view that shows this editor (or `addSignature`'s); completes
  // when it closed.
  ui::Future<void> showAddSignature();

  // The window's saved signatures, shared with the other tabs.
  SignatureSampleManager& signatureSampleManager() const;
  // The sample the signature tool places: none without samples, the first when the chosen one is
  // gone.
  std::shared_ptr<SignatureSample> activeSignature() const;
  void setActiveSignature(const SignatureSample& sample);

private:
  static ui::Future<void> activate(AnnotationMode* self, std::shared_ptr<bool> alive);

  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::ptrdiff_t _activeSignatureIndex = 0;
};

class ContentMode : public Mode {
public:
  // The engine tints link areas with this while content is edited.
  static constexpr std::int64_t kLinkOverlayColor = 0x441E88E5;

  using Mode::Mode;

  std::string domain() const override { return kContent; }
  // Clears the selection, starts loading the defaults and faces and turns the link tint on.
  void onActive() override;
  // Writes the edited pages' content and turns the tint off.
  void onInactive() override;
  std::unique_ptr<AttributeSet> getAttributes(const ElementType& kind) override;

private:
  void sendLinkOverlay(std::int64_t color);
};

}  // namespace vellora
