/*
 * Holds the open document's state as the engine reports it and sends saves and queries back.
 * Messages enter through handleMessage(); a layout message rebuilds the page list while reusing
 * known pages, so their buckets and outside references survive. Page objects have shared owners,
 * and a page that has left the list reports index -1, which much of the code uses as its
 * membership test. Saving runs as a chain of waits: form field, prompts, preparatory steps, engine
 * request. After such waits the shared _alive flag is tested before the document is touched again.
 */
#include "app/pdf/document.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "app/base/string_ex.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/pdf/editor.h"
#include "app/pdf/mode.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/pdf_channel.h"
#include "app/pdf/thumb_service.h"
#include "app/pdf/viewport.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

// The range from tab to carriage return covers the line break characters too. The bytes are taken
// as unsigned, so parts of multi-byte characters do not compare as negative values. A text of
// blanks becomes empty.
std::string trimmed(const std::string& text) {
  const auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

PDFPage::PDFPage(std::int64_t pageId, Document& document, Rect rect) : pageId(pageId), document(document), rect(rect) {
  annotationBucket = document.editor().makeBucket(*this, true);
  contentBucket = document.editor().makeBucket(*this, false);
}

PDFPage::~PDFPage() = default;

// The answer follows the editor's current mode, so it should not be kept across a mode change. It
// is null once dropBuckets() has run.
Bucket* PDFPage::activeBucket() const {
  return document.editor().mode().isContent() ? contentBucket.get() : annotationBucket.get();
}

void PDFPage::dropBuckets() {
  annotationBucket.reset();
  contentBucket.reset();
}

// Found by identity on each call, because positions shift with every layout. The result is -1 for
// a page no longer in the list.
int PDFPage::index() const {
  const auto& pages = document.pages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<ThumbData> PDFPage::thumb() {
  const int i = index();
  if (i < 0) return nullptr;
  const bool dark = document.editor().isDark();
  // Pages that moved or were added after the first layout are drawn from the page object. The
  // others are looked up by file and position, which still agree for them.
  if (thumbnailInMemory) return thumbService().getRAM(dark, document.pages()[static_cast<std::size_t>(i)]);
  return thumbService().get(dark, document.uri(), i);
}

Rect PDFPage::screenRect() const {
  PDFViewport* viewport = document.editor().viewport();
  const int i = index();
  if (!viewport || i < 0) return {};
  return viewport->getPageScreenRect(i);
}

std::string PDFPage::toString() const {
  return "Page#" + std::to_string(index()) + "/" + std::to_string(pageId) + "/Ann:" + (hasAnnotations ? "true" : "false");
}

// Sizes become edges: x 10 with width 600 gives a right edge of 610. Entries without an integer id
// are skipped, and missing numbers count as 0.
DocumentDimensions DocumentDimensions::fromJSON(const ui::Json& event) {
  DocumentDimensions dimensions;
  dimensions.width = event["width"].doubleOr(0);
  dimensions.height = event["height"].doubleOr(0);
  const ui::Json& list = event["pageDimensions"];
  if (!list.isArray()) return dimensions;
  for (const ui::Json& entry : list.asArray()) {
    if (!entry.isObject() || !entry["id"].isInt()) continue;
    const double x = entry["x"].doubleOr(0), y = entry["y"].doubleOr(0);
    dimensions.pages.push_back(
        {entry["id"].asInt(), Rect::fromLTRB(x, y, x + entry["width"].doubleOr(0), y + entry["height"].doubleOr(0))});
  }
  return dimensions;
}

Document::Document(DocumentInitialParams initialParams, Editor& editor, std::function<void()> onLoaded)
    : _initialParams(std::move(initialParams)),
      _onLoaded(std::move(onLoaded)),
      _uri(_initialParams.uri.value_or(URI::empty())),
      _editor(editor) {}

// Clearing the flag first tells suspended coroutines, which hold their own copy of it, not to
// touch this object when they resume.
Document::~Document() {
  *_alive = false;
  // A page that someone still holds must not keep elements that call back into the editor.
  for (const auto& page : _pages) page->dropBuckets();
}

std::string Document::fileName() const { return std::filesystem::path(uri().url).filename().string(); }

std::string Document::fileNameWithoutExtentsion() const { return std::filesystem::path(uri().url).stem().string(); }

void Document::updateInitialURI(URI uri) {
  _initialParams.uri = uri;
  _uri.setValue(std::move(uri));
}

void Document::handleMessage(const NativeMessage& message) {
  const std::string name = message["_name"].stringOr("");
  if (name == "documentDimensions") {
    onDimensions(message);
  } else if (name == "/Document.OnURIChanged") {
    const ui::Json& url = message["url"];
    if (url.isString()) {
      _uri.setValue(URI(url.asString(), message["password"].stringOr("")));
    } else {
      logWarn("[document] /Document.OnURIChanged 没有 url: " + message.toString());
    }
  } else if (name == "/Document.OnDirtyChanged") {
    // Anything other than a literal true, including a missing value, counts as not dirty.
    _dirty.setValue(message["dirty"] == ui::Json(true));
  } else if (name == "/Document.OnPageContentShallowDirty") {
    const ui::Json& index = message["pageIndex"];
    // The index comes from the engine and may not fit the present page list, so it is checked
    // before use.
    if (!index.isInt() || index.asInt() < 0 || index.asInt() >= static_cast<std::int64_t>(_pages.size())) return;
    PDFPage* page = _pages[index.asInt()].get();
    // Each page is listed once, in the order of its first marking; saveShallowDirtyPages() walks
    // that order backwards.
    if (std::find(_shallowDirtyPages.begin(), _shallowDirtyPages.end(), page) == _shallowDirtyPages.end()) {
      _shallowDirtyPages.push_back(page);
    }
  }
}

void Document::onDimensions(const NativeMessage& message) {
  const ui::Json& id = message["documentId"];
  // Without a valid id the whole message is dropped, so the earlier pages and dirty state stay in
  // place.
  if (!id.isInt() || id.asInt() <= 0) {
    logWarn("[document] documentDimensions 里的 documentId 不对: " + message.toString());
    return;
  }
  _documentId = id.asInt();
  _dirty.setValue(message["documentDirty"] == ui::Json(true));
  updateDimensions(DocumentDimensions::fromJSON(message.map()));
}

// Matches new entries to old pages by id. Example: pages A, B, C become A, C. A keeps its place
// and its thumbnail, C moves from 2 to 1 and gets a new thumbnail version, and B loses its
// buckets.
void Document::updateDimensions(const DocumentDimensions& dimensions) {
  _width = dimensions.width;
  _height = dimensions.height;
  // Has to be read before the version is raised below; it tells the initial load from later
  // changes.
  const bool first = _dimensionsVersion.value() == 0;
  // These owners keep the old pages alive while _pages is cleared and refilled.
  std::map<std::int64_t, std::pair<std::shared_ptr<PDFPage>, int>> previous;
  for (std::size_t i = 0; i < _pages.size(); ++i) previous[_pages[i]->pageId] = {_pages[i], static_cast<int>(i)};
  _pages.clear();
  for (const PageDimensions& entry : dimensions.pages) {
    auto it = previous.find(entry.pageId);
    // The owner is moved out on its first match, so an id that appears twice finds an empty owner
    // and gets a page of its own the second time.
    if (it != previous.end() && it->second.first) {
      std::shared_ptr<PDFPage> page = std::move(it->second.first);
      page->rect = entry.rect;
      // The size of the list so far is the position this page is about to take, compared here with
      // its old one.
      if (it->second.second != static_cast<int>(_pages.size())) {
        ++page->thumbnailVersion;
        page->thumbnailInMemory = true;
      }
      _pages.push_back(std::move(page));
    } else {
      auto page = std::make_shared<PDFPage>(entry.pageId, *this, entry.rect);
      // Pages of the first layout match the file, so they can use its thumbnails; later arrivals
      // cannot.
      if (!first) {
        ++page->thumbnailVersion;
        page->thumbnailInMemory = true;
      }
      _pages.push_back(std::move(page));
    }
  }
  // Owners still set here belong to pages that the new layout no longer contains.
  for (auto& [id, entry] : previous) {
    if (entry.first) entry.first->dropBuckets();
  }
  // Dropped pages leave the shallow-save list too.
  std::erase_if(_shallowDirtyPages, [this](PDFPage* page) { return page->index() < 0; });
  // Raised after the page list is complete, so listeners never see it half built.
  _dimensionsVersion.setValue(_dimensionsVersion.value() + 1);
  if (first) {
    ui::unawaited(refreshLocked());
    if (_onLoaded) _onLoaded();
  }
}

ui::Future<void> Document::refreshLocked() {
  const std::string path = uri().url;
  // A document without a path keeps its present lock state.
  if (path.empty()) co_return;
  auto alive = _alive;
  const bool writable = co_await win().isWritableFile(path);
  if (!*alive) co_return;
  _locked.setValue(!writable);
}

void Document::onBucketChanged(PDFPage& page, bool annotationBucket) {
  // Changes to page content do not affect the annotation state kept here.
  if (!annotationBucket) return;
  page.hasAnnotations = true;
  _annotationChanges.setValue(_annotationChanges.value() + 1);
}

ui::Future<bool> Document::save(std::optional<std::string> target) { return saveTo(this, _alive, std::move(target)); }

// The flag is a parameter by value, so it lives in the coroutine's own frame and can be read even
// after the document is gone. Returns true only when the engine has confirmed the write.
ui::Future<bool> Document::saveTo(Document* self, std::shared_ptr<bool> alive, std::optional<std::string> target) {
  co_await self->_editor.commitFocusedFormField();
  if (!*alive) co_return false;
  // Tested after the form field was committed, since that commit may itself make the document
  // dirty. An explicit target is written even when nothing has changed.
  if (!self->dirty() && !target) co_return false;
  EditorCollaborators& hooks = self->_editor.collaborators();
  const std::string path = trimmed(target ? *target : self->uri().url);
  // With no path to write to, the choice of one is handed over; this call has saved nothing and so
  // reports false.
  if (path.empty()) {
    if (hooks.dispatchSaveAs) hooks.dispatchSaveAs();
    co_return false;
  }
  const AppLocalizations& texts = self->_editor.localizations();
  // The lock concerns the document's own path, so a save to an explicit target passes.
  if (self->locked() && !target) {
    bool saveAs = false;
    if (hooks.showAlertDialog) {
      AlertDialogRequest request;
      request.id = "save_locked_prompt";
      request.title = texts.theFileIsLocked(path);
      request.message = std::string(texts.theFileIsLockedDesc());
      request.buttons.push_back({upperCased(std::string(texts.cancel())), "save_locked_prompt_cancel", false, false});
      request.buttons.push_back({upperCased(std::string(texts.saveAs())), "save_locked_prompt_save_as", true, true});
      saveAs = co_await hooks.showAlertDialog(std::move(request));
      if (!*alive) co_return false;
    }
    if (saveAs && hooks.dispatchSaveAs) hooks.dispatchSaveAs();
    co_return false;
  }
  // Steps added while these run wait for the next save.
  const std::vector<PreSaveStep> steps = self->_preSaveSteps;
  const std::string band = getCountBand(static_cast<std::int64_t>(self->_pages.size()));
  // Steps run one after another, and an empty result means success. The first failure ends the
  // save before anything is sent to the engine.
  for (const PreSaveStep& step : steps) {
    const std::optional<std::string> failure = co_await step();
    if (!*alive) co_return false;
    if (!failure) continue;
    // Writing the file without what the step had to put in it would lose that part unseen.
    self->logWarn("[document] 保存前的步骤失败: " + *failure);
    co_await self->saveFailed(band, *failure);
    co_return false;
  }
  // Fetched after the waits above, because the channel may have closed in the meantime.
  PDFChannel* channel = self->_editor.channel();
  if (!channel) co_return false;
  ui::Json request = ui::Json::object({{"_name", "/Document.Save"}, {"url", path}});
  NativeMessage reply = co_await channel->post(std::move(request));
  if (!*alive) co_return false;
  if (replySucceeded(reply)) {
    TRACE_EVENT("/saved_" + band);
    co_await self->refreshLocked();
    // The file is already written at this point, so the result is true even if the document has
    // since been destroyed.
    if (!*alive) co_return true;
    self->_dirty.setValue(false);
    if (hooks.taskSucceeded) hooks.taskSucceeded("save");
    co_return true;
  }
  // An empty reply takes the ordinary failure path; its reason is then empty too, and the dialog
  // shows just the general text.
  if (reply.isEmpty()) self->logWarn("[document] /Document.Save 没有回复(通道已关闭)");
  co_await self->saveFailed(band, reply["_error"].stringOr(""));
  co_return false;
}

ui::Future<void> Document::saveFailed(const std::string& band, const std::string& reason) {
  TRACE_EVENT("/failed_saved_" + band);
  if (_editor.collaborators().sessionFailed) _editor.collaborators().sessionFailed("save");
  return showSaveFailed(reason);
}

ui::Future<void> Document::showNotice(std::string id, std::string title, std::string message) {
  EditorCollaborators& hooks = _editor.collaborators();
  // When no dialog can be shown, a finished future is returned, so a caller waiting on it goes on
  // at once.
  if (!hooks.showAlertDialog || (hooks.canShowDialogs && !hooks.canShowDialogs())) return ui::Future<void>::value();
  AlertDialogRequest request;
  request.id = id;
  request.title = std::move(title);
  request.message = std::move(message);
  request.buttons.push_back({upperCased(std::string(_editor.localizations().ok())), id + "_ok", true, true});
  // Turns the dialog's bool future into a void one. The future is passed as a parameter rather
  // than captured, because the lambda object is gone before the coroutine resumes.
  return [](ui::Future<bool> answer) -> ui::Future<void> { co_await answer; }(hooks.showAlertDialog(std::move(request)));
}

ui::Future<void> Document::showSaveFailed(const std::string& reason) {
  const AppLocalizations& texts = _editor.localizations();
  const std::string name = std::filesystem::path(uri().url).filename().string();
  std::string message(texts.saveFailedDesc());
  if (!reason.empty()) message += "\n\n" + reason;
  return showNotice("save_failed_prompt", texts.saveFailedTitle(name), std::move(message));
}

// Sends one request per marked page, the latest marked first, and waits for each reply before the
// next. Pages whose request failed stay listed for another attempt.
ui::Future<void> Document::saveShallowDirtyPages() {
  auto alive = _alive;
  // Owners, not plain pointers: a layout update while a request waits may drop any of the pages.
  std::vector<std::shared_ptr<PDFPage>> pages;
  for (auto it = _shallowDirtyPages.rbegin(); it != _shallowDirtyPages.rend(); ++it) {
    const int index = (*it)->index();
    if (index >= 0) pages.push_back(_pages[index]);
  }
  std::vector<PDFPage*> failed;
  for (const std::shared_ptr<PDFPage>& page : pages) {
    PDFChannel* channel = _editor.channel();
    if (!channel) break;
    const int index = page->index();
    // An earlier wait may have let a layout update remove this page.
    if (index < 0) continue;
    ui::Json request = ui::Json::object({{"_name", "/ShallowSave"}, {"_handler", "CONTENT"}, {"pageId", page->pageId}});
    NativeMessage reply = co_await channel->post(std::move(request));
    if (!*alive) co_return;
    if (!replySucceeded(reply)) {
      Logger::captureException(GenericError("[document] /ShallowSave 失败(第 " + std::to_string(index) +
                                            " 页): " + reply.toString()),
                               StackTrace::current());
      failed.push_back(page.get());
    }
  }
  // Pages marked while the requests waited still need their save; pages dropped meanwhile do not.
  for (PDFPage* page : _shallowDirtyPages) {
    // The list may have grown during the waits; pages that were not in the batch taken at the
    // start are carried over.
    const bool sent = std::any_of(pages.begin(), pages.end(), [page](const auto& owner) { return owner.get() == page; });
    if (!sent) failed.push_back(page);
  }
  // The plain pointers can still be asked for their index: pages of the batch are held by their
  // owners, and updateDimensions() removes dropped pages from the other list.
  std::erase_if(failed, [](PDFPage* page) { return page->index() < 0; });
  _shallowDirtyPages = failed;
}

ui::Future<bool> Document::setPassword(std::string password) {
  PDFChannel* channel = _editor.channel();
  if (!channel) co_return false;
  ui::Json request = ui::Json::object({{"_name", "/Document.SetPassword"}, {"password", std::move(password)}});
  NativeMessage reply = co_await channel->post(std::move(request));
  // Nothing after the wait touches the document, so no alive test is needed.
  if (replySucceeded(reply)) co_return true;
  Logger::error("[document] /Document.SetPassword 失败: " + reply.toString());
  co_return false;
}

// The first call asks the engine; later ones read the page flags, which onBucketChanged() also
// sets. The returned pointers are not owners, so a later layout update may invalidate them.
ui::Future<std::vector<PDFPage*>> Document::getPagesWithAnnotations() {
  std::vector<PDFPage*> result;
  if (_annotatedPagesKnown) {
    for (const auto& page : _pages) {
      if (page->hasAnnotations) result.push_back(page.get());
    }
    co_return result;
  }
  _annotatedPagesKnown = true;
  PDFChannel* channel = _editor.channel();
  if (!channel) co_return result;
  auto alive = _alive;
  ui::Json request = ui::Json::object({{"_name", "/GetPagesWithAnnotations"}});
  PostOptions options;
  options.handler = "ANNOTATION";
  NativeMessage reply = co_await channel->post(std::move(request), std::move(options));
  if (!*alive) co_return result;
  const ui::Json& pages = reply["pages"];
  if (!pages.isArray()) co_return result;
  for (const ui::Json& index : pages.asArray()) {
    // The engine answers with positions, which are checked against the page list as it stands
    // after the wait.
    if (!index.isInt() || index.asInt() < 0 || index.asInt() >= static_cast<std::int64_t>(_pages.size())) continue;
    PDFPage* page = _pages[index.asInt()].get();
    page->hasAnnotations = true;
    result.push_back(page);
  }
  co_return result;
}

}  // namespace vellora
