/*
 * Builds the document view's context menus as plain data: an entry pairs a localized label with an
 * intent, and nothing here runs a command. The form menu enables its clipboard entries by the
 * flags passed in, while the text menu hands one shared selection object to its annotation intents
 * and grows by an entry when a look-up is given.
 */
#include "app/pdf/document_context_menus.h"

#include "app/menu/intents.h"
#include "app/base/string_ex.h"
#include "app/l10n/app_localizations.h"

namespace vellora {
namespace {

// Entries are enabled unless the caller says otherwise; only the form menu passes the flag.
NativeMenuItemData item(const AppLocalizations& texts, const char* key, ui::IntentRef intent, bool enabled = true) {
  return {.label = std::string(texts.getString(key)), .intent = std::move(intent), .enabled = enabled};
}

}  // namespace

NativeMenuData formContextMenu(const AppLocalizations& texts, bool hasSelectedText, bool canPaste) {
  // Cut and copy depend on the selection, paste on canPaste alone, and select all stays enabled
  // whatever the flags are.
  return {.items = {item(texts, "cut", std::make_shared<CutIntent>(), hasSelectedText),
                    item(texts, "copy", std::make_shared<CopyIntent>(), hasSelectedText),
                    item(texts, "paste", std::make_shared<PasteIntent>(), canPaste), NativeMenuItemData::divider(),
                    item(texts, "selectAll", std::make_shared<SelectAllIntent>())}};
}

std::string lookUpLabel(const AppLocalizations& texts, const std::string& text) {
  return std::string(texts.getString("lookUpDictionary")) + " \"" + truncate(text) + "\"";
}

NativeMenuData textContextMenu(const AppLocalizations& texts, std::shared_ptr<const TextSelectionDetails> details,
                               std::optional<DictionaryLookUp> lookUp) {
  // Null details read as empty text; the annotation intents receive the pointer as it is.
  const std::string text = details ? details->text : "";
  NativeMenuData menu{
      .items = {item(texts, "copy", std::make_shared<CopyIntent>()), NativeMenuItemData::divider(),
                item(texts, "annotationHighlight", std::make_shared<AnnotateHighlightIntent>(details)),
                item(texts, "annotationUnderline", std::make_shared<AnnotateUnderlineIntent>(details)),
                item(texts, "annotationStrikeout", std::make_shared<AnnotateStrikeoutIntent>(details)),
                item(texts, "annotationNote", std::make_shared<AnnotateNoteIntent>(details)),
                NativeMenuItemData::divider(), item(texts, "addOutlineItem", std::make_shared<OutlineItemAddIntent>()),
                NativeMenuItemData::divider()}};
  if (lookUp) {
    // Only the label is shortened; the intent carries the whole selected text.
    menu.items.push_back({.label = lookUpLabel(texts, text),
                          .intent = std::make_shared<DictionaryLookUpIntent>(text, lookUp->position, lookUp->fontSize)});
  }
  // Appended after the optional entry, so the web search stays last with or without a look-up.
  menu.items.push_back(item(texts, "searchWithGoogle", std::make_shared<SearchWithGoogleIntent>(text)));
  return menu;
}

NativeMenuData documentContextMenu(const AppLocalizations& texts) {
  return {.items = {item(texts, "paste", std::make_shared<PasteIntent>()), NativeMenuItemData::divider(),
                    item(texts, "find", std::make_shared<FindIntent>()), item(texts, "print", std::make_shared<PrintIntent>()),
                    item(texts, "documentProperties", std::make_shared<DocumentShowPropertiesIntent>())}};
}

}  // namespace vellora
