// The two context menus of the document view: the one of a focused form text field, and the
// document's own, which offers the selected text's commands or, without selected text, the
// document's. Their entries name the application's intents.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/geometry.h"
#include "app/menu/native_menu.h"
#include "app/pdf/text_selection_details.h"

namespace vellora {

class AppLocalizations;

NativeMenuData formContextMenu(const AppLocalizations& texts, bool hasSelectedText, bool canPaste);

// Where a dictionary shows its definition of the selected text: at the window position of the
// selection's bottom-left corner, with its font size in pixels.
struct DictionaryLookUp {
  Offset position;
  double fontSize = 0;
};
// Look Up with the text in double quotation marks, cut to 24 characters.
std::string lookUpLabel(const AppLocalizations& texts, const std::string& text);
// With selected text; without a look-up (no dictionary on the platform) the entry is left out.
NativeMenuData textContextMenu(const AppLocalizations& texts, std::shared_ptr<const TextSelectionDetails> details,
                               std::optional<DictionaryLookUp> lookUp = std::nullopt);
// Without selected text.
NativeMenuData documentContextMenu(const AppLocalizations& texts);

}  // namespace vellora
