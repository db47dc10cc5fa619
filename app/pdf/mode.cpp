/*
 * Maps a mode's domain to its label and display name, and clears the editor's selection when a
 * tool is set or a None or plain element mode becomes active; that clearing is started without
 * being waited for.
 */
#include "app/pdf/mode.h"

#include "app/l10n/app_localizations.h"
#include "app/pdf/editor.h"

namespace vellora {

std::string modeLabelName(ModeLabel label, const AppLocalizations& texts) {
  switch (label) {
    case ModeLabel::none: return "None";
    case ModeLabel::annotation: return std::string(texts.annotate());
    case ModeLabel::content: return std::string(texts.edit());
  }
  return "None";
}

ModeLabel Mode::label() const {
  if (isAnnotation()) return ModeLabel::annotation;
  if (isContent()) return ModeLabel::content;
  return ModeLabel::none;
}

// Setting the same kind again still notifies and clears; listeners run before the clearing is
// started.
void Mode::setActiveType(const ElementType* kind) {
  _activeType = kind;
  notifyListeners();
  ui::unawaited(editor.clearSelection());
}

void NoneMode::onActive() { ui::unawaited(editor.clearSelection()); }

void PlainElementMode::onActive() { ui::unawaited(editor.clearSelection()); }

}  // namespace vellora
