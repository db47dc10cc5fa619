/*
 * Serves one PDF to a peer that talks in JSON messages. opened() builds the helpers on one MuPDF
 * context, then opens a file or builds a new document; finishLoading() lays the pages out,
 * announces them and sets the state to Loaded, which handlers that need the document check for.
 * After that handle() turns messages into changed state, events and replies, while idleWork()
 * draws frames, prepares pages and searches piece by piece whenever hasIdleWork() says there is
 * something to do; both hold _documentMutex while they work. Handlers do not draw: they set
 * _renderPending, and an idle turn starts the frame from the view, layout and highlights as they
 * are by then. closing() stops the running frame before it releases the helpers and the document.
 */
#include "document_connection.h"

#include "engine_services.h"
#include "file_output.h"
#include "new_document.h"
#include "page_boxes.h"
#include "pdf_files.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

namespace orvane {

namespace {

// Failure codes of "/DidFinishLoading".
constexpr int kUnreadable = 2;
// Covers more than a wrong file type: a document without pages, one with too many, and a new
// document that could not be built are reported with it too.
constexpr int kNotPdf = 3;
// Chosen when MuPDF's error text speaks of encryption, or when asking whether a password is needed
// fails.
constexpr int kUnsupportedEncryption = 5;

// Document ids are unique in the process: the module pastes across documents by id.
std::atomic<int64_t> nextDocumentId{1};

// The most pages the layout holds.
constexpr int kMaxPages = 100000;
// Below this many pages, looking each page up costs less than walking the page tree.
constexpr int kWalkPagesFrom = 64;
// The module's number for a text field.
constexpr int kTextFieldKind = 6;
// Limits both the sides of the view as the module gives them and, through the pixel ratio, the
// sides of the frame in pixels.
constexpr int kMaxFrameSide = 16384;
// Frames are capped by area: a 5K display at pixel ratio 2.
constexpr double kMaxFramePixels = 5120.0 * 2880.0;
// Doubles as the rounding slack below: half a row of 10000 plus half a column of 10000 makes 10000
// pixels.
constexpr int kMaxThumbnailSide = 10000;
// 60 million pixels; the module rounds each side after capping the area, which may add up to half
// a row and half a column.
constexpr double kMaxThumbnailPixels = 60e6 + kMaxThumbnailSide;

// A missing key and a value of another type look the same to the caller: both give the fallback.
// An empty text that is present is returned as it is.
std::string stringOr(const Json& message, const char* key, const std::string& fallback = "") {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Numbers that are not finite count as missing, so callers can compare and clamp the result
// without testing for NaN.
std::optional<double> numberOf(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Strict about the type: 0, 1 or "true" are not booleans and give nullopt, which leaves the choice
// of a default to the caller.
std::optional<bool> boolOf(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Reads bare hexadecimal digits: "ff424242" gives 0xff424242, while "#424242" is refused for its
// first character. At most eight digits keeps the value within 32 bits, and the digit check means
// std::stoul finds nothing to throw about.
std::optional<uint32_t> colourOf(const Json& message, const char* key) {
  std::string text = stringOr(message, key);
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// A number as JSON writes it: the shortest text that reads back the same, a fraction always with
// its point.
// Writes `value` at `at`, which has room for 32 characters; returns the end.
char* writeNumber(char* at, double value) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(value)) {
    std::memcpy(at, "null", 4);
    return at + 4;
  }
  // Whole numbers, most of a layout's, written as integers: the shortest form of a double costs
  // several times as much, over thousands of pages.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    // The limit of 1e15 keeps the cast exact and the text short: at most a sign, 15 digits and
    // ".0", 18 characters in all. 612 becomes "612.0".
    at = std::to_chars(at, at + 24, static_cast<int64_t>(value)).ptr;
    std::memcpy(at, ".0", 2);
    return at + 2;
  }
  char* const start = at;
  // The shortest form of a double takes at most 24 characters, so the two added below still fit
  // into the 32.
  at = std::to_chars(at, at + 30, value).ptr;
  // Whole numbers from 1e15 on come this way and may be written as bare digits: 123456789012345680
  // gets its ".0" here, while 1e15 is written "1e+15" and is left alone.
  if (std::string_view(start, static_cast<size_t>(at - start)).find_first_of(".e") == std::string_view::npos) {
    std::memcpy(at, ".0", 2);
    at += 2;
  }
  return at;
}

// `text` followed by its length, for writing without looking for its end.
template <size_t N>
char* writeText(char* at, const char (&text)[N]) {
  // N counts the literal's closing NUL, which must not reach the output.
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// Tells an encryption MuPDF cannot handle from a damaged file by the wording of its error. "crypt"
// matches "encryption" and "Decrypt" alike; the search is case-sensitive, so "security handler"
// has to be in lower case.
bool mentionsEncryption(const std::string& error) {
  return error.find("crypt") != std::string::npos || error.find("security handler") != std::string::npos;
}

}  // namespace

// Keeps the parameters as text; they are parsed in opened(), where a malformed text can be
// answered with a failure event.
DocumentConnection::DocumentConnection(std::shared_ptr<EngineServices> services, uint64_t id, ClientBlock* block,
                                       std::string params)
    : Connection(std::move(services), id, block), _params(std::move(params)) {}

// Runs in a fixed order: helpers first, then the appearance, then the document. finishLoading()
// and takePages() use the helpers without testing for them, so they have to exist before any path
// that loads.
void DocumentConnection::opened() {
  if (ctx() == nullptr) return fail(0, "the engine has no rendering context");
  _renderer = std::make_unique<Renderer>(ctx(), [this] { return services().renderPool(); },
                                         [this](const std::string& text) { breadcrumb(text); });
  _text = std::make_unique<PageText>(ctx());
  _forms = std::make_unique<FormFields>(ctx());
  _annotations = std::make_unique<Annotations>(ctx());
  _content = std::make_unique<ContentBlocks>(ctx(), _styles);
  // Images take their ids from the counter of _content, so text blocks and images share one
  // sequence and an id names one or the other.
  _images = std::make_unique<ContentImages>(ctx(), [this] { return _content->newId(); });
  // The hook looks up _content when it runs, so no page may be drawn through it once closing() has
  // released _content.
  _renderer->setPageDrawer([this](int page, fz_display_list* list, fz_device* device, fz_matrix ctm, fz_rect scissor,
                                  fz_cookie* cookie) { return _content->draw(page, list, device, ctm, scissor, cookie); });
  Json params = parsePeerJson(_params);
  if (params.is_discarded() || !params.is_object()) return fail(0, "the connection parameters are not a JSON object");
  // Applied before the document is opened, so that the first frame already has the right colours.
  applyBrightness(params);
  // A file path wins when the parameters also hold a "newDocumentInput".
  if (params.contains("url")) {
    if (!params["url"].is_string()) return fail(0, "the file path is not a text");
    _url = stringOr(params, "url");
    _password = stringOr(params, "password");
    // The path goes to the system as a C string, which ends at the first NUL: "a.pdf\0.txt" would
    // open "a.pdf".
    if (_url.find('\0') != std::string::npos) return fail(kUnreadable, "the file path holds a NUL character");
    return open();
  }
  if (params.contains("newDocumentInput")) {
    try {
      _document = buildNewDocument(ctx(), params["newDocumentInput"]);
    } catch (const std::exception& e) {
      return fail(kNotPdf, e.what());
    }
    // Never saved: closing it asks whether to keep it.
    _dirty = true;
    return finishLoading();
  }
  fail(0, "the connection parameters name no file");
}

// The frame job goes first, because its workers read the renderer's lists and the document while
// they run. The mutex is taken only after the wait.
void DocumentConnection::closing() {
  if (_job) {
    // Unhooked before the job is given up, so that a late abort from outside does not reach for
    // it.
    setAbort(nullptr);
    _job->abort();
    _job->wait();
    try {
      _renderer->finish(*_job);
    } catch (const std::exception&) {
      // Closing: a frame that broke is not shown anyway.
    }
    _job.reset();
  }
  unregisterOpen();
  std::lock_guard lock(_documentMutex);
  // MuPDF objects go with the thread's context, which ends after this.
  _images.reset();
  // The helpers were given the raw document pointer by takePages(), so _document is released last.
  _content.reset();
  _annotations.reset();
  _renderer.reset();
  _forms.reset();
  _text.reset();
  _document.reset();
}

// Ends loading for good: with the state at Failed, requireLoaded() throws and hasIdleWork()
// reports nothing to do. The document is dropped at once rather than at closing. The caller has to
// return right after.
void DocumentConnection::fail(int code, const std::string& error) {
  _state = State::Failed;
  _document.reset();
  Json event = {{"_name", "/DidFinishLoading"}, {"_success", false}, {"_error", error}};
  // Code 0 stands for a failure without a code of its own; the key is then left out of the event.
  if (code != 0) event["_errorCode"] = code;
  sendEvent(event);
  breadcrumb("[orvane] loading failed: " + error);
}

// Checks from cheap to costly: the file, its readability, its look as a PDF, and then MuPDF's own
// reading. It ends in one of three states: Failed, AwaitingPassword, or, through finishLoading(),
// Loaded, unless that fails in turn.
void DocumentConnection::open() {
  struct stat info {};
  // Directories, pipes and devices are refused here; opening a pipe for reading could block until
  // something writes to it. stat follows symbolic links, so a link to a regular file passes.
  if (_url.empty() || ::stat(_url.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(kUnreadable, "cannot read the file");
  }
  // stat succeeds on a file this process may not read, so opening it is the real test. Without it
  // such a file would be reported further down as something other than unreadable.
  FILE* probe = std::fopen(_url.c_str(), "rb");
  if (probe == nullptr) return fail(kUnreadable, "cannot read the file");
  std::fclose(probe);
  if (!looksLikePdf(_url)) return fail(kNotPdf, "not a PDF file");

  fz_context* c = ctx();
  const char* path = _url.c_str();
  try {
    _document = Document(c, call(c, [&] { return openPdfDocument(c, path); }));
  } catch (const MuError& e) {
    const std::string error = e.what();
    if (mentionsEncryption(error)) return fail(kUnsupportedEncryption, "unsupported encryption: " + error);
    return fail(kNotPdf, "the file cannot be read as PDF: " + error);
  }
  pdf_document* document = _document.get();
  bool needsPassword = false;
  try {
    // The file has opened by now, so an error at this point is put down to its encryption and not
    // to damage.
    needsPassword = call(c, [&] { return pdf_needs_password(c, document); }) != 0;
  } catch (const MuError& e) {
    return fail(kUnsupportedEncryption, std::string("unsupported encryption: ") + e.what());
  }
  // The password from the parameters is tried first; the module is asked only when that one does
  // not fit.
  if (needsPassword && !authenticate(_password)) {
    _state = State::AwaitingPassword;
    // A rejected password is forgotten, because onSave() compares against _password and sends it
    // along with the path. The document stays open, and onPasswordComplete() picks up from here.
    _password.clear();
    sendEvent({{"_name", "getPassword"}});
    return;
  }
  finishLoading();
}

// MuPDF answers zero for a wrong password and some other number for a right one. An error counts
// as a wrong password, so the user is asked again instead of losing the document.
bool DocumentConnection::authenticate(const std::string& password) {
  fz_context* c = ctx();
  pdf_document* document = _document.get();
  const char* text = password.c_str();
  try {
    return call(c, [&] { return pdf_authenticate_password(c, document, text); }) != 0;
  } catch (const MuError&) {
    return false;
  }
}

// The common end of three paths: a file without a password prompt, a password accepted later, and
// a newly built document. The module gets the page dimensions before the success event, so it
// knows the layout when it learns that loading is done.
void DocumentConnection::finishLoading() {
  fz_context* c = ctx();
  pdf_document* document = _document.get();
  int count = 0;
  try {
    count = call(c, [&] { return pdf_count_pages(c, document); });
  } catch (const MuError& e) {
    return fail(kNotPdf, std::string("the pages cannot be read: ") + e.what());
  }
  // A count beyond what the layout holds may be a damaged number over a tree of few pages: MuPDF
  // finds those, so the tree decides.
  if (count > kMaxPages) {
    try {
      // The limit is one more than the layout holds, so that a tree of exactly 100000 pages can be
      // told from a larger one.
      count = countPageLeaves(c, document, kMaxPages + 1);
    } catch (const MuError& e) {
      return fail(kNotPdf, std::string("the pages cannot be read: ") + e.what());
    }
  }
  if (count <= 0) return fail(kNotPdf, "the document has no pages");
  if (count > kMaxPages) return fail(kNotPdf, "the document has more pages than can be shown");

  std::vector<int64_t> ids;
  // Ids start at 1 and are not indexes: a document of three pages gets 1, 2 and 3 for the indexes
  // 0, 1 and 2, and _nextPageId becomes 4.
  for (int i = 0; i < count; ++i) ids.push_back(i + 1);
  _nextPageId = count + 1;
  takePages(std::move(ids));
  // Has to be set before sendDimensions(), which tells it to the module.
  _documentId = nextDocumentId++;
  _state = State::Loaded;
  registerOpen();
  layOut();
  sendDimensions();
  sendEvent({{"_name", "/DidFinishLoading"}, {"_success", true}});
  breadcrumb("[orvane] loaded a document of " + std::to_string(count) + " pages");
  // The frame still waits until the view has a size; idleWork() checks both.
  _renderPending = true;
}

// Replaces what is kept for each page, here and in the helpers. ids[i] belongs to page i, and the
// number of ids must be the number of pages in the document, since the count is taken from it.
void DocumentConnection::takePages(std::vector<int64_t> ids) {
  fz_context* c = ctx();
  pdf_document* document = _document.get();
  const int count = static_cast<int>(ids.size());
  // One walk of the page tree reads every page's box, where looking each up walks the tree again;
  // page objects are read only for the entries that size them. Pages are looked up one by one
  // when the walk may not find what MuPDF's look-up finds.
  std::vector<fz_rect> bounds;
  if (count <= kWalkPagesFrom || !readPageBoxes(c, document, count, bounds)) {
    // Drops whatever a walk that gave up has left, so that the loop starts from page 0.
    bounds.clear();
    for (int i = 0; i < count; ++i) {
      pdf_obj* page = nullptr;
      try {
        page = call(c, [&] { return pdf_lookup_page_obj(c, document, i); });
      } catch (const MuError&) {
        // Laid out as blank paper below.
      }
      bounds.push_back(page != nullptr ? pageObjectBox(c, page) : fz_empty_rect);
    }
  }
  for (fz_rect& box : bounds) {
    // A page that cannot be read still takes a place, shown as blank paper.
    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
    // The empty box of an unreadable page fails the test for a width of at least 1. Such pages,
    // and those with a side beyond 200000 points, become US Letter, 612 by 792 points, so the
    // layout works with sane finite sizes.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 200000 || h > 200000) {
      box = fz_make_rect(0, 0, 612, 792);
    }
  }

  _pointSizes.clear();
  // Read before the boxes are moved into the renderer below.
  for (int i = 0; i < count; ++i) _pointSizes.emplace_back(bounds[i].x1 - bounds[i].x0, bounds[i].y1 - bounds[i].y0);
  _pageIds = std::move(ids);
  _renderer->setDocument(document, std::move(bounds));
  _text->setDocument(document, count);
  _forms->setDocument(document);
  _annotations->setDocument(document, count);
  std::vector<fz_rect> shown;
  // Asked back from the renderer, because `bounds` was moved into it; the renderer therefore has
  // to get the document first.
  for (int i = 0; i < count; ++i) shown.push_back(_renderer->bounds(i));
  _images->setDocument(document, _pageIds, shown);
  _content->setDocument(document, _pageIds, std::move(shown));
  // The selection and the highlights name pages by index, which may mean another page from now on.
  _selection.clear();
  _highlights.clear();
}

// Computes only; finishLoading() and onSetTwoUpView() send the dimensions right after, so that the
// module's geometry agrees with the one used here for pointer positions.
void DocumentConnection::layOut() { _layout = layOutPages(_pointSizes, _twoUp); }

void DocumentConnection::sendDimensions() {
  Json head = {{"_name", "documentDimensions"},
               {"documentId", _documentId},
               {"documentDirty", _dirty},
               {"width", _layout.width},
               {"height", _layout.height}};
  // The pages are written by hand: as JSON values, thousands of them take longer than the first
  // page takes to draw.
  std::string text = head.dump();
  // Takes off the closing brace of the finished object, so that the page list can go inside it;
  // "]}" at the end closes both.
  text.pop_back();
  text += ",\"pageDimensions\":[";
  // Each page into a buffer of its own, then appended whole: character by character, thousands
  // of pages took a good part of a millisecond.
  text.reserve(text.size() + _layout.pages.size() * 80 + 2);
  for (size_t i = 0; i < _layout.pages.size(); ++i) {
    const Rect& r = _layout.pages[i];
    // Large enough for the longest entry: 37 characters of punctuation and keys, 20 for the id and
    // four numbers of at most 32 make 185.
    char entry[256];
    char* at = entry;
    if (i > 0) *at++ = ',';
    at = writeText(at, "{\"id\":");
    // The id is looked up by the index in the layout, so the layout must have been computed from
    // the same pages as _pageIds.
    at = std::to_chars(at, at + 24, _pageIds[i]).ptr;
    at = writeNumber(writeText(at, ",\"x\":"), r.x0);
    at = writeNumber(writeText(at, ",\"y\":"), r.y0);
    at = writeNumber(writeText(at, ",\"width\":"), r.width());
    at = writeNumber(writeText(at, ",\"height\":"), r.height());
    *at++ = '}';
    text.append(entry, at);
  }
  text += "]}";
  deliverBytes(std::move(text));
}

// Sends an event only when the value changes. The first value reaches the module with the
// document's dimensions instead, which is why opened() sets _dirty directly.
void DocumentConnection::setDirty(bool dirty) {
  if (dirty == _dirty) return;
  _dirty = dirty;
  sendEvent({{"_name", "/Document.OnDirtyChanged"}, {"dirty", dirty}});
}

// For requests whose sender has to learn that there is no document. Messages such as pointer input
// or "/Find.Start" return silently instead.
void DocumentConnection::requireLoaded() const {
  if (_state != State::Loaded) throw RequestError("the document is not loaded");
}

// Names the messages that change what is shown, so that a frame still being drawn would be out of
// date when it is done. The names have to match those in handle().
bool DocumentConnection::makesFrameStale(const std::string& name) const {
  return name == "viewport" || name == "/DidChangeView" || name == "setTwoUpView" || name == "/SetBrightness" ||
         name == "/Paint.Invalidate" || name == "/Input" || name == "selectAll" || name == "/Selection.Clear";
}

// Has to agree with the branches of idleWork(): true with nothing to do there would ask for turns
// that achieve nothing, and false would leave work lying.
bool DocumentConnection::hasIdleWork() const {
  if (_state != State::Loaded) return false;
  // The search goes on while workers draw: they only read the frame's display lists. Pages are
  // made and drawn ahead once the frame is out, so as not to slow the one the user waits for; only
  // the next page's list is made while the frame is drawn, on a processor no part of it needs.
  const bool prepare =
      _renderer && (_renderer->pageToDrawAhead(_layout) >= 0 || _renderer->pageToPrepare(_layout) >= 0);
  // A pending redraw does not count while a job runs, since a new frame starts only once the old
  // one has been finished; it counts again as soon as finishFrame() has emptied _job.
  if (_job) return _jobDone.load() || _search.running || _renderer->pageToPrepareWhileDrawing() >= 0;
  // A frame for a view without a size stays pending until "/DidChangeView" brings one.
  return ((_renderPending || _renderer->wantsRedraw()) && _view.sized()) || _search.running || prepare;
}

// Does one piece of work and returns, so that new messages can be looked at in between. The order
// is: finish a frame, start one, draw or prepare pages ahead, search. The search therefore
// advances only in turns where no page is waiting to be drawn or prepared.
void DocumentConnection::idleWork() {
  std::lock_guard lock(_documentMutex);
  // What the user looks at comes before the search.
  if (_job && _jobDone) return finishFrame();
  if (!_job && (_renderPending || _renderer->wantsRedraw()) && _view.sized()) return startFrame();
  if (!_job) {
    // A negative number means that there is no such page, here and in the two calls below.
    if (const int page = _renderer->pageToDrawAhead(_layout); page >= 0) return _renderer->drawAhead(page, _layout);
    if (const int page = _renderer->pageToPrepare(_layout); page >= 0) return preparePage(page);
  } else if (const int page = _renderer->pageToPrepareWhileDrawing(); page >= 0) {
    return preparePage(page);
  }
  if (_search.running) findStep();
}

void DocumentConnection::preparePage(int page) {
  fz_cookie cookie{};
  // Lets a new message cut the preparation short through the cookie. The cookie lives on this
  // stack, so the pointer must be taken back before returning; Clear does that even when prepare()
  // throws.
  setInterruptible(&cookie.abort);
  struct Clear {
    DocumentConnection& self;
    ~Clear() { self.setInterruptible(nullptr); }
  } clear{*this};
  _renderer->prepare(page, &cookie);
}

// Sets the workers going and then draws along on this thread. The result comes back either through
// the deliver callback or through finishFrame().
void DocumentConnection::startFrame() {
  _renderPending = false;
  // Reset before start(), because the callback given to it may set the flag from another thread
  // straight away; a reset afterwards would lose the signal, and the frame would not be finished.
  _jobDone = false;
  _job = _renderer->start(
      _layout, _view, _appearance, _highlights,
      [this] {
        // The flag goes first, so that the woken thread finds it set in hasIdleWork().
        _jobDone = true;
        wake();
      },
      [this](std::unique_ptr<orvane_frame_s> frame) { deliverFrame(std::move(frame)); });
  // The hook holds a share of the job, so an abort from another thread finds it alive even if
  // finishFrame() is just letting go of it.
  setAbort([job = _job] { job->abort(); });
  // In place only while this thread draws itself; once drawHere() returns, there is nothing left
  // to hand over.
  setHandOver([job = _job] { job->handOver(); });
  _renderer->drawHere(_job);
  setHandOver(nullptr);
}

void DocumentConnection::finishFrame() {
  setAbort(nullptr);
  // Moved out before finish() is called: should that throw, _job is empty all the same, and the
  // next idle turn can start a new frame.
  std::shared_ptr<FrameJob> job = std::move(_job);
  _jobDone = false;
  std::unique_ptr<orvane_frame_s> frame = _renderer->finish(*job);
  // The callback has already sent this frame; finish() was still needed to wind the job up.
  if (job->delivered()) return;
  // An aborted frame was overtaken by a newer view, which is waiting in the inbox.
  if (!frame) {
    _renderPending = true;
    return;
  }
  deliverFrame(std::move(frame));
}

// Returns whether the name is known. The lock is held for the whole message, so handlers and the
// functions they call must not take _documentMutex again.
bool DocumentConnection::handle(const std::string& name, const Json& message) {
  std::lock_guard lock(_documentMutex);
  if (name == "getPasswordComplete") {
    onPasswordComplete(message);
  } else if (name == "viewport") {
    applyViewport(message);
  } else if (name == "/DidChangeView") {
    onDidChangeView(message);
  } else if (name == "stopScrolling") {
    // The engine runs no scroll animation of its own.
  } else if (name == "setTwoUpView") {
    // A message without a proper boolean is ignored and not read as false.
    if (auto twoUp = boolOf(message, "enableTwoUpView")) onSetTwoUpView(*twoUp);
  } else if (name == "/Paint.Invalidate") {
    // There is no renderer when opened() failed for want of a context.
    if (_renderer) _renderer->dropCaches();
    _renderPending = true;
  } else if (name == "/SetBrightness") {
    applyBrightness(message);
    _renderPending = true;
  } else if (name == "/Cursor.Update") {
    std::string cursor = stringOr(message, "cursor");
    if (!cursor.empty()) {
      // Remembered even while a hover cursor covers it; showCursor() decides between the two.
      _moduleCursor = cursor;
      showCursor();
    }
  } else if (name == "/Input") {
    onInput(message);
  } else if (name == "/Selection.GetDetails") {
    onSelectionDetails(message);
  } else if (name == "/Selection.IsEmpty") {
    onSelectionIsEmpty(message);
  } else if (name == "/Selection.Clear") {
    onSelectionClear(message);
  } else if (name == "selectAll") {
    onSelectAll();
  } else if (name.rfind("/Form.", 0) == 0) {
    onFormCommand(name, message);
  } else if (name == "/Find.Start") {
    onFindStart(message);
  } else if (name == "/Find.Stop") {
    // The hits found so far are kept, so they can still be chosen with "/Find.Select".
    _search.running = false;
  } else if (name == "/Find.Select") {
    onFindSelect(message);
  } else if (name == "/Style.Load") {
    onStyleLoad(message);
  } else if (name == "/Style.Ensure") {
    onStyleEnsure(message);
  } else if (name == "/Load" && stringOr(message, "_handler") == "OUTLINE") {
    // "/Load" and "/Set" are shared names, told apart by "_handler"; with another handler they go
    // on to the grouped handlers further down.
    onOutlineLoad(message);
  } else if (name == "/Set" && stringOr(message, "_handler") == "OUTLINE") {
    onOutlineSet(message);
  } else if (name == "/LifeCycle.Set") {
    onLifeCycle(message);
  } else if (name == "/Document.Save") {
    onSave(message);
  } else if (name == "/Document.SetPassword") {
    onSetPassword(message);
  } else if (name == "/Thumb.Load") {
    onThumbLoad(message);
  } else if (handleAnnotationRequest(name, message) || handleContentRequest(name, message) ||
             handlePageRequest(name, message)) {
  } else {
    // Reached only when the three grouped handlers, asked in turn, have all declined. The empty
    // branch above is the case where one of them did the work.
    return false;
  }
  return true;
}

// Missing entries fall back to the defaults, not to the values set before. `dark` is read first,
// because the default colours depend on it: a dark message without colours gets the background
// 0xff424242.
void DocumentConnection::applyBrightness(const Json& message) {
  _appearance.dark = boolOf(message, "isDark").value_or(false);
  _appearance.background = colourOf(message, "backgroundColor").value_or(_appearance.dark ? 0xff424242 : 0xffe0e0e0);
  _appearance.pageBorder = colourOf(message, "pageBorderColor").value_or(_appearance.dark ? 0xff000000 : 0xffbdbdbd);
  std::string shift = stringOr(message, "grayScaleShift", "14");
  int value = 14;
  // The shift comes as text. Three digits at most keep std::stoi within range: "250" is read and
  // capped at 100 below, while "1000" and "-5" leave the default of 14.
  if (!shift.empty() && shift.size() <= 3 && shift.find_first_not_of("0123456789") == std::string::npos) {
    value = std::stoi(shift);
  }
  _appearance.grayScaleShift = std::min(value, 100);
}

// Takes each value by itself; what is missing or malformed keeps its old value. It serves the
// "viewport" message as well as the object nested in "/DidChangeView".
void DocumentConnection::applyViewport(const Json& viewport) {
  // Zero and negative zooms are ignored, since positions are divided by the zoom; 0.001 is raised
  // to 0.01.
  if (auto zoom = numberOf(viewport, "zoom"); zoom && *zoom > 0) _view.zoom = std::clamp(*zoom, 0.01, 100.0);
  if (auto x = numberOf(viewport, "xOffset")) _view.xOffset = std::clamp(*x, -1e7, 1e7);
  if (auto y = numberOf(viewport, "yOffset")) _view.yOffset = std::clamp(*y, -1e7, 1e7);
  auto options = viewport.find("layoutOptions");
  if (options != viewport.end() && options->is_object()) {
    if (auto twoUp = boolOf(*options, "twoUpViewEnabled")) onSetTwoUpView(*twoUp);
  }
  _renderPending = true;
}

void DocumentConnection::onDidChangeView(const Json& message) {
  auto width = numberOf(message, "width"), height = numberOf(message, "height");
  auto ratio = numberOf(message, "pixelRatio");
  if (width && height && *width >= 0 && *height >= 0) {
    if (*width <= kMaxFrameSide && *height <= kMaxFrameSide) {
      // A message without a usable ratio keeps the one in use; a given one is capped at 8.
      double r = ratio && *ratio > 0 ? std::min(*ratio, 8.0) : _view.pixelRatio;
      // A larger view is drawn at a lower pixel ratio, which the frame's metrics tell.
      const double fit = std::min(std::sqrt(kMaxFramePixels / std::max(1.0, *width * *height)),
                                  kMaxFrameSide / std::max({1.0, *width, *height}));
      // A view of 2560 x 1440 at ratio 3 is an example: the area allows the square root of
      // 14745600 / 3686400, which is 2, and the longer side allows 16384 / 2560 = 6.4. The smaller
      // one wins, so the view is drawn at ratio 2. The lower bounds of 1 above keep an empty view
      // from dividing by zero.
      if (r > fit) {
        char text[160];
        std::snprintf(text, sizeof text, "[orvane] a view of %.0f x %.0f at pixel ratio %.2f is drawn at pixel ratio %.2f",
                      *width, *height, r, fit);
        breadcrumb(text);
        r = fit;
      }
      _view.width = *width;
      _view.height = *height;
      _view.pixelRatio = r;
    } else {
      // Size and ratio stay as they were, while the zoom and the offsets of the same message still
      // apply.
      breadcrumb("[orvane] ignored a view larger than a frame can be");
    }
  }
  if (auto zoom = numberOf(message, "zoom"); zoom && *zoom > 0) _view.zoom = std::clamp(*zoom, 0.01, 100.0);
  if (auto x = numberOf(message, "x")) _view.xOffset = std::clamp(*x, -1e7, 1e7);
  if (auto y = numberOf(message, "y")) _view.yOffset = std::clamp(*y, -1e7, 1e7);
  auto viewport = message.find("viewport");
  // Comes last, so the nested values win over "zoom", "x" and "y" of the message itself.
  if (viewport != message.end() && viewport->is_object()) applyViewport(*viewport);
  _renderPending = true;
}

// Before loading is done the choice is only remembered; finishLoading() then lays the pages out
// with it.
void DocumentConnection::onSetTwoUpView(bool twoUp) {
  if (twoUp == _twoUp) return;
  _twoUp = twoUp;
  if (_state != State::Loaded) return;
  layOut();
  sendDimensions();
  _renderPending = true;
}

// An answer that comes when no password is awaited is dropped, so a repeated one cannot load the
// document twice. A wrong password asks again, as often as it takes.
void DocumentConnection::onPasswordComplete(const Json& message) {
  if (_state != State::AwaitingPassword) return;
  const std::string password = stringOr(message, "password");
  if (!authenticate(password)) {
    sendEvent({{"_name", "getPassword"}});
    return;
  }
  _password = password;
  finishLoading();
}

void DocumentConnection::onLifeCycle(const Json& message) {
  const std::string state = stringOr(message, "state");
  // Checked before anything is done, so an unknown state changes nothing. "foreground" needs no
  // work beyond the reply.
  if (state != "foreground" && state != "background") throw RequestError("unknown life-cycle state: " + state);
  // In the background the display lists are only memory; they are rebuilt when needed.
  if (state == "background" && _renderer) _renderer->dropCaches();
  reply(message, Json::object());
}

// The path, the password and the dirty flag change only after saveDocument() has returned. If it
// throws, the document still counts as unsaved under its old path.
void DocumentConnection::onSave(const Json& message) {
  requireLoaded();
  const std::string url = stringOr(message, "url");
  if (url.empty()) throw RequestError("no file path to save to");
  // Text edits the module did not write into their pages yet go into the file too.
  for (int page : _content->unwrittenPages()) writeContentPage(page);
  pdf_write_options options = pdf_default_write_options;
  // What the document no longer refers to stays out of the file: removed pages, deleted annotations.
  options.do_garbage = 1;
  // Without a new password the encryption setting stays at MuPDF's default.
  if (_newPassword) setEncryption(options, *_newPassword);
  fz_context* c = ctx();
  pdf_document* document = _document.get();
  saveDocument(c, document, url, options);
  // Compared before _password is overwritten below. _newPassword stays set, so later saves encrypt
  // with it again, but by then the two are equal and no further event is sent.
  const bool passwordChanged = _newPassword && *_newPassword != _password;
  if (url != _url || passwordChanged) {
    _url = url;
    if (_newPassword) _password = *_newPassword;
    Json event = {{"_name", "/Document.OnURIChanged"}, {"url", _url}};
    // The module keeps the password with the path; it only needs it when there is one.
    if (!_password.empty()) event["password"] = _password;
    sendEvent(event);
  }
  setDirty(false);
  breadcrumb("[orvane] saved a document");
  reply(message, Json::object());
}

// Changes no file: the password is kept until onSave() uses it, and the document counts as changed
// until then.
void DocumentConnection::onSetPassword(const Json& message) {
  requireLoaded();
  auto it = message.find("password");
  if (it == message.end() || !it->is_string()) throw RequestError("no password given");
  const std::string password = it->get<std::string>();
  // Comes before the assignment, so that a refused password does not replace one set earlier.
  checkNewPassword(password);
  _newPassword = password;
  setDirty(true);
  reply(message, Json::object());
}

void DocumentConnection::onThumbLoad(const Json& message) {
  requireLoaded();
  auto index = message.find("pageIndex");
  if (index == message.end() || !index->is_number_integer()) throw RequestError("no page index");
  const int64_t page = index->get<int64_t>();
  // Compared in 64 bits, before the cast to int further down could turn a huge index into a valid
  // one.
  if (page < 0 || page >= static_cast<int64_t>(_pointSizes.size())) throw RequestError("no such page");
  auto width = numberOf(message, "width"), height = numberOf(message, "height");
  // The area is tested on the rounded-down sides, because those are what gets drawn. A square of
  // 60 million pixels rounds to 7746 x 7746 = 60000516, which passes only thanks to the slack in
  // the limit.
  if (!width || !height || *width < 1 || *height < 1 || *width > kMaxThumbnailSide || *height > kMaxThumbnailSide ||
      std::floor(*width) * std::floor(*height) > kMaxThumbnailPixels) {
    throw RequestError("invalid thumbnail size");
  }
  const std::string output = stringOr(message, "output");
  if (output.empty()) throw RequestError("no output path");
  const std::string format = stringOr(message, "format", "png");
  if (format != "png" && format != "ppm") throw RequestError("unknown picture format: " + format);
  const bool dark = boolOf(message, "isDark").value_or(false);
  // The grey shift is a percentage, scaled here to 0 to 255: 14 gives 35. An exclusion value in
  // the message is a fraction instead and takes its place: 0.5 gives 127.
  int lift = _appearance.grayScaleShift * 255 / 100;
  if (auto exclusion = numberOf(message, "darkExclusionValue")) {
    lift = static_cast<int>(std::clamp(*exclusion, 0.0, 1.0) * 255);
  }
  _renderer->writeThumbnail(static_cast<int>(page), static_cast<int>(*width), static_cast<int>(*height), dark, lift,
                            output, format == "ppm" ? Renderer::PictureFormat::ppm : Renderer::PictureFormat::png);
  reply(message, Json::object());
}

// Pointer input ------------------------------------------------------------------------------

void DocumentConnection::onInput(const Json& message) {
  // Input before loading is done is dropped without an answer. Class 2 goes to the key handler and
  // class 1 to the mouse handler; others are ignored, as are mouse messages without a type or a
  // position.
  if (_state != State::Loaded) return;
  auto inputClass = message.find("inputClass");
  if (inputClass == message.end() || !inputClass->is_number_integer()) return;
  if (inputClass->get<int>() == 2) return onKey(message);
  if (inputClass->get<int>() != 1) return;
  auto type = message.find("inputType");
  auto x = numberOf(message, "positionX"), y = numberOf(message, "positionY");
  if (type == message.end() || !type->is_number_integer() || !x || !y) return;
  auto button = message.find("button");
  auto clicks = message.find("clickCount");
  // A missing button becomes -1, which is not the primary one, so presses and releases without a
  // button do nothing. A missing click count means a single click.
  onMouse(type->get<int>(), button != message.end() && button->is_number_integer() ? button->get<int>() : -1,
          clicks != message.end() && clicks->is_number_integer() ? clicks->get<int>() : 1, *x, *y);
}

// A press decides what the gesture is: work in a form field, a link to follow, or a text
// selection. Moves then extend the selection in the page or the field, and the release ends it and
// follows the link if the pointer is still on one with the same target.
void DocumentConnection::onMouse(int type, int button, int clickCount, double x, double y) {
  constexpr int kPress = 0, kRelease = 1, kMove = 2, kExit = 4;
  constexpr int kPrimary = 0;
  if (type == kExit) {
    _hoverCursor.clear();
    return showCursor();
  }
  const bool primary = button == kPrimary;
  if (type == kPress && primary) {
    const auto at = pagePointAt(x, y, false);
    _pressedLink.clear();
    // Both earlier states are noted before they are cleared, because they decide below whether the
    // frame and the module need to hear of the change.
    const bool hadSelection = _selection.active();
    _selection.clear();
    _selecting = false;
    const bool hadFocus = _forms->focused();
    // A press beside the pages also takes the focus away from a field.
    const FormFields::Press field =
        at ? _forms->press(*at, clickCount) : (_forms->unfocus(), FormFields::Press::None);
    if (field == FormFields::Press::Changed) fieldChanged();
    if (field != FormFields::Press::None || hadFocus) focusChanged();
    if (field != FormFields::Press::None) {
      // Dragging from here selects inside the field. The return keeps a press on a field from also
      // starting a page selection or a link.
      _selectingField = _forms->textFocused();
      return highlightsChanged();
    }
    if (at) {
      // Only a single click arms a link; a double click on it selects text. The target is copied,
      // so nothing hangs on the link object until the release.
      if (const fz_link* link = _text->linkAt(*at); link != nullptr && clickCount == 1) {
        _pressedLink = link->uri;
      } else {
        _selection.start(*_text, *at, clickCount);
        _selecting = true;
      }
    }
    if (hadSelection || hadFocus || _selection.active()) highlightsChanged();
    return;
  }
  if (type == kMove) {
    // During a selection the nearest page counts, so a drag keeps going over the gaps between
    // pages. A drag inside a field pauses there instead, since `at` is then empty.
    const auto at = pagePointAt(x, y, _selecting);
    if (_selecting && at) {
      _selection.extend(*_text, *at);
      highlightsChanged();
    }
    if (_selectingField && at) {
      _forms->dragTo(*at);
      highlightsChanged();
    }
    // Looked up again without the nearest page, so that the cursor does not react to text the
    // pointer is not over.
    return updateHoverCursor(pagePointAt(x, y, false));
  }
  if (type == kRelease && primary) {
    _selecting = false;
    _selectingField = false;
    const std::string pressed = std::move(_pressedLink);
    _pressedLink.clear();
    if (pressed.empty()) return;
    const auto at = pagePointAt(x, y, false);
    const fz_link* link = at ? _text->linkAt(*at) : nullptr;
    // Compares targets and not places, so releasing on another part of a link that runs over
    // several areas still follows it.
    if (link != nullptr && pressed == link->uri) followLink(pressed);
  }
}

std::optional<PagePoint> DocumentConnection::pagePointAt(double viewX, double viewY, bool nearest) const {
  // Goes from the view to layout units and on to points in the page: with the origin at 100, a
  // zoom of 2 and the pointer at 200, the layout position is (200 + 100) / 2 = 150.
  const FrameOrigin origin = frameOrigin(_layout, _view);
  const double docX = (viewX + origin.x) / _view.zoom, docY = (viewY + origin.y) / _view.zoom;
  int found = -1;
  double best = 0;
  for (size_t i = 0; i < _layout.pages.size(); ++i) {
    const Rect& r = _layout.pages[i];
    // Zero within the page, edges included, and otherwise the gap to the nearer edge. A pointer 30
    // left of and 10 above a page is at distance 40.
    const double dx = docX < r.x0 ? r.x0 - docX : docX > r.x1 ? docX - r.x1 : 0;
    const double dy = docY < r.y0 ? r.y0 - docY : docY > r.y1 ? docY - r.y1 : 0;
    const double distance = dx + dy;
    if (distance == 0) {
      found = static_cast<int>(i);
      break;
    }
    if (nearest && (found < 0 || distance < best)) {
      found = static_cast<int>(i);
      best = distance;
    }
  }
  if (found < 0) return std::nullopt;
  const Rect paper = paperOf(_layout.pages[found]);
  const fz_rect bounds = _renderer->bounds(found);
  // The point is not held to the page: with `nearest` it may lie outside the page's box.
  const double px = bounds.x0 + (docX - paper.x0) / kUnitsPerPoint;
  const double py = bounds.y0 + (docY - paper.y0) / kUnitsPerPoint;
  return PagePoint{found, fz_make_point(static_cast<float>(px), static_cast<float>(py))};
}

// Turns a point coordinate into the units of the page's place in the layout, measured from its
// outer corner with the shadow margin included. The left edge of the page's box gives kShadowLeft.
// Neither the zoom nor the place of the page is in it; outlineEntries() does the reverse.
double DocumentConnection::pageUnitX(int page, double x) const {
  return kShadowLeft + (x - _renderer->bounds(page).x0) * kUnitsPerPoint;
}

double DocumentConnection::pageUnitY(int page, double y) const {
  return kShadowTop + (y - _renderer->bounds(page).y0) * kUnitsPerPoint;
}

// In the order left, top, right, bottom.
Json DocumentConnection::pageUnits(int page, const fz_rect& rect) const {
  return Json::array({pageUnitX(page, rect.x0), pageUnitY(page, rect.y0), pageUnitX(page, rect.x1),
                      pageUnitY(page, rect.y1)});
}

// Opens and scrolls nothing itself: the module gets an event, either with the address or with the
// page and position.
void DocumentConnection::followLink(const std::string& uri) {
  fz_context* c = ctx();
  const char* text = uri.c_str();
  if (call(c, [&] { return fz_is_external_link(c, text); }) != 0) {
    // Only what a browser or mail program opens; a document does not get to launch files or
    // other programs through the system.
    static const char* const kSchemes[] = {"http:", "https:", "mailto:"};
    for (const char* scheme : kSchemes) {
      // Schemes are compared without regard to case, so "HTTPS:" passes too.
      if (uri.size() >= std::strlen(scheme) && strncasecmp(uri.c_str(), scheme, std::strlen(scheme)) == 0) {
        sendEvent({{"_name", "navigate"}, {"url", uri}});
        return;
      }
    }
    breadcrumb("[orvane] a link of another kind than web or mail was not followed");
    return;
  }
  fz_document* document = &_document.get()->super;
  fz_link_dest dest{};
  int page = -1;
  try {
    dest = call(c, [&] { return fz_resolve_link_dest(c, document, text); });
    page = call(c, [&] { return fz_page_number_from_location(c, document, dest.loc); });
  } catch (const MuError&) {
    // A target that cannot be resolved ends the same way as a page that does not exist.
    page = -1;
  }
  if (page < 0 || page >= static_cast<int>(_pointSizes.size())) {
    breadcrumb("[orvane] a link to nowhere was not followed");
    return;
  }
  // These kinds carry a position. For the others, and for a coordinate that is not finite, the
  // target is 0, the outer edge of the page's place.
  const bool placed = dest.type == FZ_LINK_DEST_XYZ || dest.type == FZ_LINK_DEST_FIT_H ||
                      dest.type == FZ_LINK_DEST_FIT_BH || dest.type == FZ_LINK_DEST_FIT_R;
  const double x = placed && std::isfinite(dest.x) ? pageUnitX(page, dest.x) : 0;
  const double y = placed && std::isfinite(dest.y) ? pageUnitY(page, dest.y) : 0;
  // The destination gives a percentage: 150 becomes 1.5. Zero or an unusable value keeps the
  // current zoom.
  const double zoom = dest.zoom > 0 && std::isfinite(dest.zoom) ? dest.zoom / 100.0 : _view.zoom;
  sendEvent({{"_name", "navigateToDestination"}, {"page", page}, {"zoom", zoom}, {"x", std::max(0.0, x)},
             {"y", std::max(0.0, y)}});
}

// The order of the tests is the order of what lies on top: an open list first, then fields, links
// and plain text. kindAt() gives a negative number where there is no field. With nothing found the
// hover cursor stays empty and the module's own returns.
void DocumentConnection::updateHoverCursor(const std::optional<PagePoint>& at) {
  _hoverCursor.clear();
  if (at) {
    const int field = _forms->kindAt(*at);
    if (_forms->onOpenList(*at)) _hoverCursor = "Hand";
    else if (field == kTextFieldKind) _hoverCursor = "IBeam";
    else if (field >= 0 || _text->linkAt(*at) != nullptr) _hoverCursor = "Hand";
    else if (_text->textAt(*at)) _hoverCursor = "IBeam";
  }
  showCursor();
}

void DocumentConnection::showCursor() {
  const std::string& wanted = _hoverCursor.empty() ? _moduleCursor : _hoverCursor;
  // Pointer moves come in great numbers; the cursor is passed on only when it differs from the
  // last one.
  if (wanted == _shownCursor) return;
  _shownCursor = wanted;
  setCursor(wanted);
}

// Rebuilds the highlights from scratch out of the selection, the chosen search hit, the links and
// the focused field. Callers change those first and then call this, which also asks for a new
// frame.
void DocumentConnection::highlightsChanged() {
  constexpr uint32_t kSelectionTint = 0x99c9ff;
  _highlights.clear();
  // Only what a frame can show; a long selection is not traced through every page at each move.
  const FrameOrigin origin = frameOrigin(_layout, _view);
  // The view in layout units: at a zoom of 2 a view 800 wide shows 400 of them.
  const Rect visible{origin.x / _view.zoom, origin.y / _view.zoom, (origin.x + _view.width) / _view.zoom,
                     (origin.y + _view.height) / _view.zoom};
  auto shown = [&](int page) { return _layout.pages.at(static_cast<size_t>(page)).intersects(visible); };
  for (auto& [page, quads] : _selection.quads(*_text, shown)) {
    auto& marks = _highlights[page];
    for (const fz_quad& quad : quads) marks.push_back({quad, kSelectionTint});
  }
  constexpr uint32_t kFoundTint = 0xffb74d;
  // `selected` is negative while no hit is chosen.
  if (_search.selected >= 0 && static_cast<size_t>(_search.selected) < _search.hits.size()) {
    const auto& hit = _search.hits[static_cast<size_t>(_search.selected)];
    for (const fz_quad& quad : hit.quads) _highlights[hit.page].push_back({quad, kFoundTint});
  }
  tintLinks(shown);
  // Over everything else: a combo box's open list covers what lies below it.
  if (_forms->focused()) {
    for (Highlight& mark : _forms->marks()) _highlights[_forms->focusedPage()].push_back(std::move(mark));
  }
  _renderPending = true;
}

void DocumentConnection::onSelectionDetails(const Json& message) {
  requireLoaded();
  Json rects = Json::object();
  // Asks for the whole selection, where highlightsChanged() limits itself to the pages in view.
  for (const auto& [page, quads] : _selection.quads(*_text)) {
    Json list = Json::array();
    for (const fz_quad& quad : quads) list.push_back(pageUnits(page, fz_rect_from_quad(quad)));
    // JSON object keys are texts, so the page index is written as one.
    rects[std::to_string(page)] = std::move(list);
  }
  reply(message, {{"details", {{"text", _selection.copy(*_text)}, {"rects", std::move(rects)}}}});
}

void DocumentConnection::onSelectionIsEmpty(const Json& message) {
  requireLoaded();
  // Judged by the text it would copy: a selection that is active but covers no characters counts
  // as empty.
  reply(message, {{"isEmpty", _selection.copy(*_text).empty()}});
}

void DocumentConnection::onSelectionClear(const Json& message) {
  // Ends a drag in progress too; otherwise the next move would extend the selection that was just
  // cleared.
  _selecting = false;
  if (_selection.active()) {
    _selection.clear();
    highlightsChanged();
  }
  reply(message, Json::object());
}

void DocumentConnection::onSelectAll() {
  if (_state != State::Loaded) return;
  // A focused text field takes the command for its own content and leaves the page selection
  // alone.
  if (_forms->textFocused()) {
    _forms->selectAll();
    return highlightsChanged();
  }
  _selecting = false;
  _selection.selectAll(*_text);
  highlightsChanged();
}

// Outline ------------------------------------------------------------------------------------

void DocumentConnection::onOutlineLoad(const Json& message) {
  requireLoaded();
  reply(message, {{"data", outlineJson(readOutline(ctx(), _document.get()))}});
}

void DocumentConnection::onOutlineSet(const Json& message) {
  requireLoaded();
  auto data = message.find("data");
  if (data == message.end()) throw RequestError("the outline is missing");
  // Counts the items of the whole tree, as the recursion passes it on by reference.
  size_t count = 0;
  // Read whole before anything is written, so that a malformed tree changes nothing.
  const std::vector<OutlineEntry> entries = outlineEntries(*data, 0, count);
  writeOutline(ctx(), _document.get(), entries);
  setDirty(true);
  reply(message, Json::object());
}

// An entry without a valid page gets no "page", "x" or "y", a form outlineEntries() accepts when
// the tree comes back. Positions above or left of the page's place are raised to 0.
Json DocumentConnection::outlineJson(const std::vector<OutlineEntry>& entries) const {
  Json items = Json::array();
  for (const OutlineEntry& entry : entries) {
    Json item = {{"title", entry.title}};
    if (entry.page >= 0 && entry.page < static_cast<int>(_pointSizes.size())) {
      item["page"] = entry.page;
      item["x"] = std::max(0.0, pageUnitX(entry.page, entry.x));
      item["y"] = std::max(0.0, pageUnitY(entry.page, entry.y));
    }
    item["children"] = outlineJson(entry.children);
    items.push_back(std::move(item));
  }
  return items;
}

// Checks and converts one level and calls itself for the children. The top level has depth 0, so
// lists down to depth 64 pass; the depth is tested before the items, and even an empty list below
// that is refused.
std::vector<OutlineEntry> DocumentConnection::outlineEntries(const Json& items, int depth, size_t& count) const {
  constexpr int kMaxDepth = 64;
  constexpr size_t kMaxItems = 100000;
  if (!items.is_array()) throw RequestError("the outline is not a list");
  if (depth > kMaxDepth) throw RequestError("the outline is nested too deeply");
  std::vector<OutlineEntry> entries;
  for (const Json& item : items) {
    if (!item.is_object()) throw RequestError("an outline item is not an object");
    // Counted before the test, so item 100001 is the first to be refused.
    if (++count > kMaxItems) throw RequestError("the outline has too many items");
    auto title = item.find("title");
    if (title == item.end() || !title->is_string()) throw RequestError("an outline item has no title");
    OutlineEntry entry;
    entry.title = title->get<std::string>();
    // Passed on as a C string, the title would end at the NUL.
    if (entry.title.find('\0') != std::string::npos) throw RequestError("an outline title holds a NUL character");
    auto page = item.find("page");
    if (page != item.end()) {
      if (!page->is_number_integer()) throw RequestError("an outline item's page is not an integer");
      for (const char* key : {"x", "y"}) {
        // A wrong type is refused here, because value_or(0) below would quietly turn it into 0.
        // The check applies even when the page turns out not to exist.
        if (item.contains(key) && !numberOf(item, key)) throw RequestError("an outline item's target is not a number");
      }
      const int64_t index = page->get<int64_t>();
      // A page the document does not have leaves the bookmark without a target.
      if (index >= 0 && index < static_cast<int64_t>(_pointSizes.size())) {
        entry.page = static_cast<int>(index);
        const fz_rect bounds = _renderer->bounds(entry.page);
        // The reverse of pageUnitX() and pageUnitY(). A missing coordinate counts as 0, which lies
        // a shadow's width outside the page's box, and outlineJson() gives 0 for it again.
        entry.x = bounds.x0 + (numberOf(item, "x").value_or(0) - kShadowLeft) / kUnitsPerPoint;
        entry.y = bounds.y0 + (numberOf(item, "y").value_or(0) - kShadowTop) / kUnitsPerPoint;
      }
    }
    auto children = item.find("children");
    if (children != item.end()) entry.children = outlineEntries(*children, depth + 1, count);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Find ---------------------------------------------------------------------------------------

void DocumentConnection::onFindStart(const Json& message) {
  if (_state != State::Loaded) return;
  constexpr size_t kMaxContext = 1000;
  // Noted before the reset, since the tint of the old hit has to leave the frame.
  const bool hadHit = _search.selected >= 0;
  // Starts over completely: hits, progress and the chosen result of an earlier search go, and the
  // indexes of results begin at 0 again.
  _search = Search();
  _search.needle = decodeUtf8(stringOr(message, "text"));
  _search.caseSensitive = boolOf(message, "caseSensitive").value_or(false);
  if (auto context = numberOf(message, "contextLength"); context && *context >= 0) {
    // Limited while still a double: converting a number too large for size_t would be undefined.
    _search.context = static_cast<size_t>(std::min(*context, static_cast<double>(kMaxContext)));
  }
  if (hadHit) highlightsChanged();
  if (_search.needle.empty()) {
    // With nothing to look for, the search is reported as finished at once, and `running` stays
    // off.
    sendEvent({{"_name", "/Find.Progress"}, {"finded", 0}, {"total", 0}});
    return;
  }
  // Nothing is searched here; findStep() takes one page for each idle turn.
  _search.running = true;
}

void DocumentConnection::findStep() {
  constexpr size_t kMaxHits = 100000;
  const int total = static_cast<int>(_pointSizes.size());
  // The counter moves on before the page is read, so an error in one page does not bring the
  // search back to it for ever.
  const int page = _search.nextPage++;
  if (page < total) {
    const PageCharacters characters = pageCharacters(_text->text(page));
    for (const TextMatch& match : findMatches(characters.text, _search.needle, _search.caseSensitive)) {
      if (_search.hits.size() >= kMaxHits) break;
      Search::Hit hit{page, {}};
      for (size_t i = match.start; i < match.start + match.length; ++i) {
        // Characters whose box is empty have nothing to tint, so a hit may end up with fewer quads
        // than characters, or with none.
        if (!fz_is_empty_rect(fz_rect_from_quad(characters.quads[i]))) hit.quads.push_back(characters.quads[i]);
      }
      // The positions are unsigned: with a match at 3 and a context of 10, a plain subtraction
      // would wrap around instead of giving 0.
      const size_t before = match.start > _search.context ? match.start - _search.context : 0;
      const size_t end = match.start + match.length;
      // Sent before the hit is stored, so the current size is the index the hit is about to get,
      // the one onFindSelect() receives back.
      sendEvent({{"_name", "/Find.Result"},
                 {"index", _search.hits.size()},
                 {"pageIndex", page},
                 {"pre", encodeUtf8(characters.text, before, match.start)},
                 {"text", encodeUtf8(characters.text, match.start, end)},
                 {"post", encodeUtf8(characters.text, end, end + _search.context)}});
      _search.hits.push_back(std::move(hit));
    }
  }
  const bool done = _search.nextPage >= total || _search.hits.size() >= kMaxHits;
  // "finded" counts pages, not hits. A search that stops at the most hits reports the full number
  // of pages, so that the module sees it as finished.
  sendEvent({{"_name", "/Find.Progress"}, {"finded", done ? total : _search.nextPage}, {"total", total}});
  if (done) _search.running = false;
}

void DocumentConnection::onFindSelect(const Json& message) {
  if (_state != State::Loaded) return;
  auto index = message.find("index");
  if (index == message.end() || !index->is_number_integer()) return;
  const int64_t chosen = index->get<int64_t>();
  // Tested against the hits of the current search, so an index left from an earlier, longer one is
  // refused.
  if (chosen < 0 || chosen >= static_cast<int64_t>(_search.hits.size())) {
    breadcrumb("[orvane] a search result that is not there was chosen");
    return;
  }
  // Set before highlightsChanged(), which reads it to tint the hit.
  _search.selected = static_cast<int>(chosen);
  const Search::Hit& hit = _search.hits[static_cast<size_t>(chosen)];
  highlightsChanged();

  // Scrolls when the hit is not wholly in view, putting it in the middle.
  fz_rect box = fz_empty_rect;
  for (const fz_quad& quad : hit.quads) box = fz_union_rect(box, fz_rect_from_quad(quad));
  // A hit without quads has no place to scroll to; its selection is reported all the same.
  if (!fz_is_empty_rect(box)) {
    const Rect page = _layout.pages.at(static_cast<size_t>(hit.page));
    const double z = _view.zoom;
    // From points to the page's units, then by the page's place to layout units, and by the zoom
    // to the units of the scroll position.
    const double x0 = (page.x0 + pageUnitX(hit.page, box.x0)) * z, x1 = (page.x0 + pageUnitX(hit.page, box.x1)) * z;
    const double y0 = (page.y0 + pageUnitY(hit.page, box.y0)) * z, y1 = (page.y0 + pageUnitY(hit.page, box.y1)) * z;
    const FrameOrigin origin = frameOrigin(_layout, _view);
    double x = _view.xOffset, y = _view.yOffset;
    // Each direction is judged by itself, so a hit too far down does not shift the view sideways.
    // A hit from 1000 to 1100 in a view 800 wide gives 1050 - 400 = 650.
    if (x0 < origin.x || x1 > origin.x + _view.width) x = std::max(0.0, (x0 + x1) / 2 - _view.width / 2);
    if (y0 < origin.y || y1 > origin.y + _view.height) y = std::max(0.0, (y0 + y1) / 2 - _view.height / 2);
    // Only asks the module to scroll; _view stays as it is here.
    if (x != _view.xOffset || y != _view.yOffset) sendEvent({{"_name", "setScrollPosition"}, {"x", x}, {"y", y}});
  }
  sendEvent({{"_name", "/Find.SelectionChanged"}, {"index", chosen}});
}

// Form fields ----------------------------------------------------------------------------------

void DocumentConnection::onKey(const Json& message) {
  constexpr int kKeyDown = 7, kCharacter = 9;
  // Keys matter only to a focused text or choice field; others are dropped.
  if (!_forms->textFocused() && !_forms->choiceFocused()) return;
  auto type = message.find("inputType");
  if (type == message.end() || !type->is_number_integer()) return;
  bool changed = false;
  if (type->get<int>() == kCharacter) {
    changed = _forms->insert(stringOr(message, "character"));
  } else if (type->get<int>() == kKeyDown) {
    auto code = message.find("keyCode");
    auto modifiers = message.find("modifiers");
    if (code == message.end() || !code->is_number_integer()) return;
    // Missing modifiers count as none pressed.
    changed = _forms->key(code->get<int>(), modifiers != message.end() && modifiers->is_number_integer()
                                                ? modifiers->get<int>()
                                                : 0);
  }
  // Keys also move the caret or open and close a list, which the frame shows.
  if (changed) fieldChanged();
  else highlightsChanged();
}

// Sends two events that differ in what counts: the first is true for text and choice fields, the
// second for whatever kind of field has the focus.
void DocumentConnection::focusChanged() {
  // Choice fields count as text fields here: the module passes keys on only to those.
  sendEvent({{"_name", "formFocusChange"}, {"focused", _forms->textFocused() || _forms->choiceFocused()}});
  sendEvent({{"_name", "/Focus.OnChanged"},
             {"focusType", _forms->focused() ? 1 : 0},
             {"focusedFormFieldType", _forms->focusedKind()}});
}

// To be called after a field's value has changed. The focused page's drawing and the extracted
// text are out of date then, so both are dropped before highlightsChanged() asks for a new frame.
// Without a focused page there is no drawing to drop.
void DocumentConnection::fieldChanged() {
  if (_forms->focusedPage() >= 0) _renderer->dropPage(_forms->focusedPage());
  _text->dropCaches();
  setDirty(true);
  highlightsChanged();
}

// For the commands that must answer with the field's text. Pasting without a focused text field is
// ignored instead.
void DocumentConnection::requireFocusedText() const {
  if (_state != State::Loaded || !_forms->textFocused()) throw RequestError("no form text field has the focus");
}

void DocumentConnection::onFormCommand(const std::string& name, const Json& message) {
  if (name == "/Form.KillFocus") {
    // Without a focus nothing is sent, so the module gets no event for a change that did not
    // happen.
    if (_forms->focused()) {
      _forms->unfocus();
      focusChanged();
      highlightsChanged();
    }
  } else if (name == "/Form.GetFocusedAnnotationRect") {
    if (_state != State::Loaded || !_forms->focused()) throw RequestError("no form field has the focus");
    reply(message, {{"rect", pageUnits(_forms->focusedPage(), _forms->focusedRect())},
                    {"pageIndex", _forms->focusedPage()}});
  } else if (name == "/Form.Copy") {
    requireFocusedText();
    // Only answers: the module decides what goes on the clipboard.
    reply(message, {{"text", _forms->selectedText()}});
  } else if (name == "/Form.Cut") {
    requireFocusedText();
    std::string removed;
    // The removed text goes into the reply in either case; only a real change drops caches and
    // marks the document as changed.
    if (_forms->cut(removed)) fieldChanged();
    reply(message, {{"text", removed}});
  } else if (name == "/Form.Paste") {
    if (_forms->textFocused() && _forms->insert(stringOr(message, "text"))) fieldChanged();
  } else if (name == "/Form.Undo") {
    if (_forms->undo()) fieldChanged();
  } else if (name == "/Form.Redo") {
    if (_forms->redo()) fieldChanged();
  } else {
    // handle() has claimed every name that begins with "/Form.", so an unknown one has to be
    // refused here and cannot be passed on.
    throw RequestError("unknown request: " + name);
  }
}

// Text styles ----------------------------------------------------------------------------------

void DocumentConnection::onStyleLoad(const Json& message) {
  requireLoaded();
  auto index = message.find("styleIndex");
  if (index == message.end() || !index->is_number_integer()) throw RequestError("no style index");
  const TextStyle* style = _styles.at(index->get<int64_t>());
  if (style == nullptr) throw RequestError("no style " + index->dump());
  reply(message, {{"style", {{"faceName", style->faceName}, {"fontSize", style->fontSize}, {"fillColor", style->fillColor}}}});
}

// Checks face, size and colour before the table is touched, so a refused request adds no style.
// The index in the reply is what "/Style.Load" takes.
void DocumentConnection::onStyleEnsure(const Json& message) {
  requireLoaded();
  constexpr size_t kMaxFaceName = 256;
  constexpr double kMaxFontSize = 10000;
  TextStyle style;
  style.faceName = stringOr(message, "faceName");
  if (style.faceName.empty() || style.faceName.size() > kMaxFaceName || style.faceName.find('\0') != std::string::npos) {
    throw RequestError("no usable face name");
  }
  const auto size = numberOf(message, "fontSize");
  if (!size || *size <= 0 || *size > kMaxFontSize) throw RequestError("no usable font size");
  style.fontSize = *size;
  auto fill = message.find("fillColor");
  // Tested as a 64-bit number, so that the cast below loses nothing: 0 to 0xffffffff passes, and a
  // negative or larger value is refused instead of wrapping.
  if (fill == message.end() || !fill->is_number_integer() || fill->get<int64_t>() < 0 ||
      fill->get<int64_t>() > 0xffffffffLL) {
    throw RequestError("no usable fill colour");
  }
  style.fillColor = static_cast<uint32_t>(fill->get<int64_t>());
  const auto index = _styles.ensure(style);
  if (!index) throw RequestError("the style table is full");
  reply(message, {{"index", *index}});
}

}  // namespace orvane
