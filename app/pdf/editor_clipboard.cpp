// Copy, cut and paste in a document: the focused form field's text through the engine, elements
// as public entries plus the private reference the engine duplicates them from, and the page's
// selected text.
#include <iterator>
#include <random>

#include "app/base/app_context.h"
#include "app/base/file_util.h"
#include "app/base/json_ex.h"
#include "app/base/string_ex.h"
#include "app/l10n/app_localizations.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/element_clipboard.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/viewport.h"
#include "app/window/application_window.h"
#include "toolkit/painting/image_size.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/text_editing.h"

namespace vellora {
namespace {

using namespace ElementClipboard;

// Does nothing when there is no clipboard, so the callers need no check of their own.
void putTextOnClipboard(const std::string& text) {
  if (ui::Clipboard* clipboard = ui::Clipboard::maybeOf()) clipboard->setText(text);
}

std::string pointText(Offset p) { return "Offset(" + formatDouble(p.dx) + ", " + formatDouble(p.dy) + ")"; }

// The new element once the bucket has inserted it; none when there was nothing to insert or the
// engine refused it.
ui::Future<PDFElement*> insertInto(Bucket* bucket, std::unique_ptr<PDFElement> element) {
  if (!bucket || !element) co_return nullptr;
  // The pointer is taken before the move, which leaves `element` empty. It is handed back only
  // when the bucket reports success, so callers can take a null result as "not inserted".
  PDFElement* made = element.get();
  const bool inserted = co_await bucket->insert(std::move(element));
  co_return inserted ? made : nullptr;
}

ui::Json textBoxProps(const Rect& rect, const std::string& text) {
  return ui::Json::object({{"rect", JSONRect::toJSON(rect)}, {"Contents", text}});
}

}  // namespace

// The text comes from the engine's reply, not from the editor's own state. A failed reply leaves
// the clipboard as it was.
ui::Future<void> Editor::formCopy() {
  if (!_channel) co_return;
  NativeMessage reply = co_await _channel->post(engineRequest("/Form.Copy"));
  // Copying nothing would only empty the clipboard.
  if (replySucceeded(reply) && !reply["text"].stringOr("").empty()) putTextOnClipboard(reply["text"].asString());
}

// No check of `_alive` is needed after the wait: from there on the code uses just the reply and a
// free function, no member of the editor.
ui::Future<void> Editor::formCut() {
  if (!_channel) co_return;
  NativeMessage reply = co_await _channel->post(engineRequest("/Form.Cut"));
  if (replySucceeded(reply) && !reply["text"].stringOr("").empty()) putTextOnClipboard(reply["text"].asString());
}

ui::Future<void> Editor::formPaste() {
  ui::Clipboard* clipboard = ui::Clipboard::maybeOf();
  if (!clipboard) co_return;
  // This copy of the shared flag can still be read if the editor is destroyed during the wait. It
  // has to be tested before `_channel`, which is a member.
  auto alive = _alive;
  const std::optional<std::string> text = co_await clipboard->getText();
  if (!*alive || !text || text->empty() || !_channel) co_return;
  ui::unawaited(_channel->send(ui::Json::object({{"_name", "/Form.Paste"}, {"text", *text}})));
}

ui::Future<void> Editor::copy() {
  if (formTextFieldFocused()) {
    co_await formCopy();
    co_return;
  }
  if (_selectedElement) {
    co_await copyElement(*_selectedElement);
    co_return;
  }
  auto alive = _alive;
  const TextSelectionDetails details = co_await currentTextSelectionDetails();
  // An empty selection leaves the clipboard's present content in place.
  if (*alive && !details.text.empty()) putTextOnClipboard(details.text);
}

// Writes up to two entries in one go, the public one first and the private reference last. An
// image with a url whose `canCopy()` is true gives both; with an empty url it gives the private
// one alone. Formats other than image and text get no public entry.
ui::Future<void> Editor::copyElement(PDFElement& element) {
  auto alive = _alive;
  // What the private entry names is read before the element's own copy may take a while.
  const std::string format = element.clipboardFormat();
  const bool canCopy = element.canCopy();
  const ui::Json reference = privateEntry(_document->documentId(), element.page().pageId, element.id(), element.domain());
  // Read before the waits below along with the format and the reference, so that nothing touches
  // `element` after them; it may be gone by then.
  const std::string kindLabel = element.kind.label;
  ui::Json entries = ui::Json::array();
  if (format == kImageFormat) {
    const std::string url = co_await element.copy();
    if (!*alive) co_return;
    if (!url.empty()) entries.push_back(ui::Json::object({{"format", kImageFormat}, {"url", url}}));
  } else if (format == kTextFormat) {
    const std::string text = co_await element.copy();
    if (!*alive) co_return;
    // A text element with no text still yields a public entry, holding its kind's label instead.
    entries.push_back(ui::Json::object({{"format", kTextFormat}, {"data", text.empty() ? kindLabel : text}}));
  }
  if (canCopy) entries.push_back(reference);
  ui::unawaited(win().writeClipboard(entries));
}

ui::Future<void> Editor::cut() {
  if (formTextFieldFocused()) {
    co_await formCut();
    co_return;
  }
  PDFElement* element = _selectedElement;
  if (!element || !element->canCut()) co_return;
  auto alive = _alive;
  // The copy comes first because it reads from the element that is removed afterwards. In the
  // check that follows, comparing the pointers before reading `deleted` keeps a pointer that is no
  // longer the selection from being dereferenced.
  co_await copyElement(*element);
  // Only what is still the selection goes: another element may have been chosen meanwhile.
  if (!*alive || _selectedElement != element || element->deleted) co_return;
  co_await element->remove();
}

ui::Future<void> Editor::paste() {
  if (formTextFieldFocused()) {
    co_await formPaste();
    co_return;
  }
  if (!_viewport) co_return;
  // Scatters repeated pastes so that they seldom land exactly on each other. With the view's
  // centre at (400, 300) and a draw of (10, -20) the point is (360, 240); overall x falls in 300
  // to 399 and y in 210 to 309.
  std::uniform_int_distribution<int> spread(-50, 49);
  std::mt19937& random = appContext().random;
  const Offset offset{static_cast<double>(spread(random)), static_cast<double>(spread(random))};
  co_await pasteAt(_viewport->globalRect().center() + offset - Offset{50, 40});
}

ui::Future<PDFElement*> Editor::pasteAt(Offset windowPoint) {
  auto alive = _alive;
  const std::vector<ui::Json> entries = co_await win().readClipboard(false);
  if (!*alive) co_return nullptr;
  // Looked up after the clipboard has been read, since a page pointer taken earlier might not
  // outlast that wait.
  PDFPage* page = getPageAtGlobalOffset(windowPoint);
  if (!page || !_channel) {
    Logger::warn("Invalid page at: " + pointText(windowPoint));
    co_return nullptr;
  }
  const std::int64_t pageId = page->pageId;
  // Pages may be laid out anew while the engine answers: look the page up again by its id.
  const auto samePage = [this, pageId]() -> PDFPage* {
    // Gives null once the page is no longer in the document, so callers have to check the result.
    for (const auto& p : _document->pages())
      if (p->pageId == pageId) return p.get();
    return nullptr;
  };
  // Worked out once, from window to document to page, and kept inside the paper. The private and
  // public attempts share it, so scrolling during the waits does not shift the target.
  const Offset position =
      clampToPage(_viewport->documentToPage(_viewport->globalToDocument(windowPoint), *page), paperArea(page->rect.size()));

  std::optional<std::string> privateFailure;
  // The None mode has no domain to paste into here, so it pastes as the annotation mode does.
  const std::string domain = mode().isNone() ? Mode::kAnnotation : mode().domain();
  for (const ui::Json& entry : entries) {
    const std::optional<ui::Json> reference = privateReference(entry);
    if (!reference) continue;
    ui::Json request = ui::Json::object({{"_name", "/Paste"},
                                         {"_handler", "PASTE"},
                                         {"domain", domain},
                                         {"pageId", pageId},
                                         {"topLeft", JSONOffset::toJSON(position)},
                                         {"data", *reference}});
    // A failure at this point is not final: a later reference or the public entries may still
    // succeed. It is therefore kept in `privateFailure` and judged at the end.
    NativeMessage reply = co_await _channel->post(std::move(request), PostOptions{.reportFailure = false});
    if (!*alive) co_return nullptr;
    if (elementReplyFailed(reply)) {
      privateFailure = reply.toString();
      continue;
    }
    const ui::Json& id = reply["id"];
    // The first valid id ends the whole paste. Going on to the public entries would insert the
    // same content a second time.
    if (id.isInt() && id.asInt() > 0) {
      page = samePage();
      Bucket* bucket = !page ? nullptr : mode().isContent() ? page->contentBucket.get() : page->annotationBucket.get();
      // Without a page or bucket the element is null, and the `select` below then clears the
      // selection.
      PDFElement* element = bucket ? co_await bucket->didFinishPasting(id.asInt()) : nullptr;
      if (!*alive) co_return nullptr;
      co_await select(element);
      co_return *alive ? element : nullptr;
    }
    Logger::warn("[editor] /Paste 成功但没有有效 id: " + reply.toString(), "Editor");
  }

  if (privateFailure) logWarn("Private paste failed! " + *privateFailure);
  PDFElement* result = nullptr;
  // An entry that could be pasted but was not; the user hears of it, or the paste looks ignored.
  bool lost = false;
  for (const ui::Json& entry : entries) {
    const std::string format = entry["format"].stringOr("");
    const bool text = format == kTextFormat;
    if (!text && !isImageFormat(format)) continue;
    // Looked up again for each entry, because inserting the previous one waited too. If the page
    // has gone, the remaining entries are dropped.
    page = samePage();
    if (!page) break;
    if (text) {
      result = co_await insertPastedText(entry["data"].stringOr(""), *page, position);
    } else {
      result = co_await pasteImage(entry["url"].stringOr(""), *page, position);
    }
    if (!*alive) co_return nullptr;
    // Entries in other formats were skipped above and do not count as lost.
    lost = lost || !result;
  }
  if (privateFailure && !result) {
    Logger::error("粘贴失败:私有项还原不了,公共格式也没有可用的。" + *privateFailure);
  }
  // One failed public entry is enough for the notice: of two images with one unreadable, the other
  // is pasted and the user is still told. A private failure made good by a public entry shows
  // nothing.
  if (lost || (privateFailure && !result)) {
    ui::unawaited(_document->showNotice("paste_failed_prompt", std::string(localizations().pasteFailed())));
  }
  co_await select(result);
  co_return *alive ? result : nullptr;
}

ui::Future<PDFElement*> Editor::insertPastedText(std::string text, PDFPage& page, Offset pagePoint) {
  auto alive = _alive;
  // The width depends on the number of UTF-16 units, so a character outside the basic plane counts
  // as two. The box starts with height 0, centred on the point, before it is fitted to the page.
  const double width = pastedTextWidth(ui::toUtf16(text).size());
  const Rect rect = fitInPage(Rect::fromCenter(pagePoint, width, 0), paperArea(page.rect.size()));
  if (mode().isContent()) {
    Bucket* bucket = page.contentBucket.get();
    std::unique_ptr<PDFElement> element =
        bucket && _elements.createContentText ? _elements.createContentText(*bucket, rect, text) : nullptr;
    co_return co_await insertInto(bucket, std::move(element));
  }
  if (!page.annotationBucket || !_elements.createAndInsertAnnotation) co_return nullptr;
  ui::Json props = textBoxProps(rect, text);
  // This factory inserts the annotation itself, unlike the content one above, whose element still
  // has to go through `insertInto`.
  PDFElement* element = co_await _elements.createAndInsertAnnotation(*page.annotationBucket, "text", std::move(props));
  if (!*alive || !element) co_return nullptr;
  if (_elements.finishInsertingText) _elements.finishInsertingText(*element);
  co_return element;
}

ui::Future<PDFElement*> Editor::pasteImage(std::string path, PDFPage& page, Offset pagePoint) {
  auto alive = _alive;
  if (mode().isContent()) {
    Bucket* bucket = page.contentBucket.get();
    std::unique_ptr<PDFElement> element =
        bucket && _elements.createContentImage ? _elements.createContentImage(*bucket, path, pagePoint) : nullptr;
    co_return co_await insertInto(bucket, std::move(element));
  }
  // The annotation path needs the size up front to build its rectangle; the content factory gets
  // just the path and the point. An unreadable file gives none, which `pasteAt` counts as lost.
  const std::optional<ui::ImageSize> size = ui::readImageFileSize(path);
  if (!size) {
    Logger::captureException(GenericError("pasted image cannot be read: " + redactPath(path)), StackTrace::current());
    co_return nullptr;
  }
  if (!page.annotationBucket || !_elements.insertImageStamp) co_return nullptr;
  // One pixel becomes one page unit before fitting: a 200 by 100 image at (300, 400) spans 200 to
  // 400 across and 350 to 450 down.
  const Rect rect = fitInPage(Rect::fromCenter(pagePoint, size->width, size->height), paperArea(page.rect.size()));
  PDFElement* element = co_await _elements.insertImageStamp(*page.annotationBucket, path, rect);
  co_return *alive ? element : nullptr;
}

}  // namespace vellora
