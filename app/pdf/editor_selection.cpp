// The engine's text selection as the editor asks about it, the annotations made from it, and the
// context menus of the document view.
#include "app/menu/intents.h"
#include "app/l10n/app_localizations.h"
#include "app/pdf/document_context_menus.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/viewport.h"
#include "app/window/application_window.h"
#include "toolkit/services/clipboard.h"

namespace vellora {
namespace {

// Adapts a callback without a result to an action, which has to return one: the empty std::any
// fills that place.
template <class I>
auto localAction(std::function<void(const I&)> run) {
  return ui::actionFor<I>(std::make_shared<ui::CallbackAction<I>>([run = std::move(run)](const I& intent) {
    run(intent);
    return std::any();
  }));
}

// The engine builds the markup from its own current text selection.
ui::Json selectionProps() { return ui::Json::object({{"@selection", true}}); }

}  // namespace

// Gives the empty details both without a channel and when the reply holds no details object; only
// the second case is logged.
ui::Future<TextSelectionDetails> Editor::currentTextSelectionDetails() {
  if (!_channel) co_return TextSelectionDetails::empty;
  NativeMessage reply = co_await _channel->post(engineRequest("/Selection.GetDetails"));
  if (!reply["details"].isObject()) {
    Logger::warn("[editor] /Selection.GetDetails 没有 details: " + reply.toString());
    co_return TextSelectionDetails::empty;
  }
  co_return TextSelectionDetails::decode(reply["details"]);
}

ui::Future<bool> Editor::isTextSelectionEmpty() {
  if (!_channel) co_return true;
  NativeMessage reply = co_await _channel->post(engineRequest("/Selection.IsEmpty"));
  // Only an explicit false means that text is selected. A reply without the field compares unequal
  // to false and so counts as empty.
  co_return reply["isEmpty"] != ui::Json(false);
}

void Editor::selectAll() {
  if (_channel) ui::unawaited(_channel->send(ui::Json::object({{"_name", "selectAll"}})));
}

// These four differ only in the kind they pass on.
ui::Future<PDFElement*> Editor::highlight(TextSelectionDetails details) { return markUpSelection("highlight", std::move(details)); }
ui::Future<PDFElement*> Editor::underline(TextSelectionDetails details) { return markUpSelection("underline", std::move(details)); }
ui::Future<PDFElement*> Editor::strikeout(TextSelectionDetails details) { return markUpSelection("strikeout", std::move(details)); }
ui::Future<PDFElement*> Editor::addNote(TextSelectionDetails details) { return markUpSelection("note", std::move(details)); }

// The details serve only to find the page, through firstPage(). The marked text comes from the
// engine's selection at the time of the call, so that selection must still stand.
ui::Future<PDFElement*> Editor::markUpSelection(std::string kind, TextSelectionDetails details) {
  PDFPage* page = getPageAtIndex(details.firstPage());
  // An unknown page, a page without an annotation bucket or an unset creation hook ends in null,
  // with nothing created.
  if (!page || !page->annotationBucket || !_elements.createAndInsertAnnotation) co_return nullptr;
  auto alive = _alive;
  ui::Json props = selectionProps();
  PDFElement* element = co_await _elements.createAndInsertAnnotation(*page->annotationBucket, kind, std::move(props));
  if (!*alive || !element) co_return nullptr;
  co_await select(element);
  // The editor can be gone after the selection's wait, and then the element pointer must not be
  // handed out.
  co_return *alive ? element : nullptr;
}

// A focused form field gets its menu at once. Otherwise the delay gives a click time to select an
// element, and a selection found afterwards cancels the document menu.
ui::Future<void> Editor::showContextMenu(Offset windowPoint) {
  auto alive = _alive;
  if (formTextFieldFocused()) {
    co_await showFormMenu(windowPoint);
    co_return;
  }
  co_await ui::delay(kContextMenuDelay);
  if (!*alive) co_return;
  if (_selectedElement) {
    logWarn("Cancel ContextMenu showing when an element is selected!");
    co_return;
  }
  co_await showDocumentMenu(windowPoint);
}

// Collects two facts before the menu opens, whether the field has selected text and whether the
// clipboard has text, and formContextMenu() builds the entries from them.
ui::Future<void> Editor::showFormMenu(Offset windowPoint) {
  if (!_channel) co_return;
  auto alive = _alive;
  // "/Form.Copy" only asks here: the engine's answer touches no clipboard.
  NativeMessage probe = co_await _channel->post(engineRequest("/Form.Copy"));
  if (!*alive) co_return;
  const bool hasSelectedText = !probe["text"].stringOr("").empty();
  // Paste puts the clipboard's text into the field, so text is what it needs.
  bool canPaste = false;
  // Without a clipboard canPaste stays false.
  if (ui::Clipboard* clipboard = ui::Clipboard::maybeOf()) canPaste = co_await clipboard->hasText();
  if (!*alive) co_return;
  // A menu action may run after the editor is gone, so each one holds the alive flag and tests it
  // before touching the editor. The intent itself is not used, which lets one wrapper serve all
  // four.
  const auto guarded = [this, alive](auto operation) {
    return [this, alive, operation](const auto&) {
      if (*alive) operation(*this);
    };
  };
  ui::ActionMap actions{
      localAction<CutIntent>(guarded([](Editor& e) { ui::unawaited(e.formCut()); })),
      localAction<CopyIntent>(guarded([](Editor& e) { ui::unawaited(e.formCopy()); })),
      localAction<PasteIntent>(guarded([](Editor& e) { ui::unawaited(e.formPaste()); })),
      localAction<SelectAllIntent>(guarded([](Editor& e) { e.selectAll(); })),
  };
  // Without a viewport the menu is opened with a null context.
  ui::BuildContext* context = _viewport ? _viewport->context() : nullptr;
  co_await win().popupNativeMenu(context, windowPoint, formContextMenu(localizations(), hasSelectedText, canPaste),
                                 std::move(actions));
}

ui::Future<void> Editor::showDocumentMenu(Offset windowPoint) {
  auto alive = _alive;
  // The details are shared because the menu and its actions may need them after this coroutine has
  // ended.
  const auto details = std::make_shared<const TextSelectionDetails>(co_await currentTextSelectionDetails());
  if (!*alive) co_return;
  ui::ActionMap actions;
  NativeMenuData menu;
  // With no text selected the only action is paste, which keeps the point where the menu was
  // opened as its target.
  if (details->text.empty()) {
    menu = documentContextMenu(localizations());
    actions.insert(localAction<PasteIntent>([this, alive, windowPoint](const PasteIntent&) {
      if (*alive) ui::unawaited(pasteAt(windowPoint));
    }));
  } else {
    // No Look Up entry: the host has no dictionary here.
    menu = textContextMenu(localizations(), details);
    // Copy needs only the captured details and not the editor, so it does without the alive check.
    actions.insert(localAction<CopyIntent>([details](const CopyIntent&) {
      if (ui::Clipboard* clipboard = ui::Clipboard::maybeOf()) clipboard->setText(details->text);
    }));
    // Takes a pointer to one of the four markup methods. The method gets its own copy of the
    // details, so it does not depend on the menu's lifetime while it waits.
    const auto markUp = [this, alive, details](auto member) {
      return [this, alive, details, member](const auto&) {
        if (*alive) ui::unawaited((this->*member)(*details));
      };
    };
    actions.insert(localAction<AnnotateHighlightIntent>(markUp(&Editor::highlight)));
    actions.insert(localAction<AnnotateUnderlineIntent>(markUp(&Editor::underline)));
    actions.insert(localAction<AnnotateStrikeoutIntent>(markUp(&Editor::strikeout)));
    actions.insert(localAction<AnnotateNoteIntent>(markUp(&Editor::addNote)));
  }
  ui::BuildContext* context = _viewport ? _viewport->context() : nullptr;
  co_await win().popupNativeMenu(context, windowPoint, std::move(menu), std::move(actions));
}

}  // namespace vellora
