/*
 * Runs one open document from load to close, tying together its engine channel, viewport,
 * selection and pointer sessions. Loading makes the managers and asks for a connection; once the
 * channel exists, the engine's messages come in through one handler, which offers them to the
 * viewport and then sorts them by name. The viewport and the bucket loader exist only after the
 * document has loaded with at least one page. Coroutines hold a copy of the shared alive flag and
 * must check it after an await, because the editor may be destroyed while they are suspended.
 */
#include "app/pdf/editor.h"

#include <filesystem>
#include <utility>

#include "app/base/app_context.h"
#include "app/base/file_util.h"
#include "app/base/url_util.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/pdf/bucket_loader.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/dummy_text_box.h"
#include "app/pdf/find_manager.h"
#include "app/pdf/outline_manager.h"
#include "app/pdf/style_manager.h"
#include "app/pdf/viewport.h"
#include "app/trace/telemetry.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

// The first `count` characters of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t i = 0, characters = 0;
  // Bytes of the form 10xxxxxx continue a character and are taken with its first byte, so the cut
  // never splits one: with a count of 1, a two-byte "é" is kept whole.
  while (i < text.size() && characters < count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++characters;
  }
  return text.substr(0, i);
}

bool windowIsDark() { return win().currentBrightness() == ui::Brightness::dark; }

}  // namespace

Editor::Editor(DocumentInitialParams initialParams, std::shared_ptr<UndoManager> undoManager,
               EditorCollaborators collaborators, ElementRegistry elements)
    : _collaborators(std::move(collaborators)),
      _isDark(windowIsDark()),
      _focusScope(std::make_unique<ui::FocusScopeNode>(ui::FocusNodeOptions{.debugLabel = "Editor"})),
      _undoManager(std::move(undoManager)),
      _elements(std::move(elements)) {
  // The modes take the editor itself, so they are made in the body, once the members are
  // initialised. A registry without a factory for a mode gets the plain one.
  _noneMode = std::make_unique<NoneMode>(*this);
  _annotationMode = _elements.annotationMode ? _elements.annotationMode(*this)
                                             : std::make_unique<PlainElementMode>(*this, Mode::kAnnotation);
  _contentMode = _elements.contentMode ? _elements.contentMode(*this)
                                       : std::make_unique<PlainElementMode>(*this, Mode::kContent);
  _mode.setValue(_noneMode.get());
  _textBox = std::make_unique<DummyTextBox>([this](const std::string& text) { handleCharacterInput(text); });
  _document = std::make_unique<Document>(std::move(initialParams), *this, [this] { onLoadSuccess(); });
}

Editor::~Editor() {
  *_alive = false;
  // The twins hold raw pointers to each other, so whichever goes first clears the other's.
  if (_frontend) _frontend->_backend = nullptr;
  if (_backend && _backend->_frontend == this) _backend->_frontend = nullptr;
  // The channel's listener captured a raw pointer to this editor.
  if (_channel) _channel->removeListener(this);
  cancelModeTimer();
  cancelInputTimers();
  // The loader and the viewport watch the document: they go first. The pages' elements go
  // before the selection state that refers to them.
  _bucketLoader.reset();
  _viewport.reset();
  // The element belongs to a page, so the listener has to go while the document still exists.
  if (_selectedElement) _selectedElement->removeListener(this);
  _selectedElement = nullptr;
  _hoveringElement.setValue(nullptr);
  if (_currentInsertSession) _currentInsertSession->detach();
  _currentInsertSession.reset();
  // The undo manager is shared and can outlive this editor; abandon resumes it if the drag had
  // paused it.
  if (_currentDragSession) _currentDragSession->abandon();
  _currentDragSession.reset();
  _document.reset();
}

// The file name without directory and extension, cut to 20 characters: "/docs/report.pdf" gives
// "report". A document without a URI gives an empty tag.
std::string Editor::tag() const {
  const URI* uri = _document->initialParams().uri ? &*_document->initialParams().uri : nullptr;
  const std::string stem = uri ? std::filesystem::path(uri->url).stem().string() : std::string();
  return firstCharacters(stem, 20);
}

const AppLocalizations& Editor::localizations() {
  if (_collaborators.localizations) {
    if (const AppLocalizations* texts = _collaborators.localizations()) return *texts;
  }
  // Kept in a member because a reference to it is returned; it is looked up once, when first
  // needed.
  if (!_fallbackTexts) _fallbackTexts = lookupAppLocalizations(Locale("en"));
  return *_fallbackTexts;
}

ui::Future<void> Editor::load(ViewportState initialViewportState) {
  // Only the first call loads. The phase leaves none before the connection is asked for, so a call
  // made meanwhile, or after a failure, returns at once.
  if (phase() != EditorLoadPhase::none) return ui::Future<void>::value();
  _initialViewportState = initialViewportState;
  _styleManager = std::make_unique<StyleManager>(*this);
  _outlineManager = std::make_unique<OutlineManager>(*this);
  _findManager = std::make_unique<FindManager>(*this);
  _loadPhase.setValue(EditorLoadPhase::loading);
  // The connection starts with the current brightness, so syncBrightness has to send only later
  // changes.
  ui::Json params = brightnessParams(_isDark);
  const DocumentInitialParams& initial = _document->initialParams();
  if (initial.uri) {
    params.set("url", initial.uri->url);
    params.set("password", initial.uri->password);
  } else {
    // Without a URI this is a new document, with an empty array when no input was given for it.
    params.set("newDocumentInput", initial.newDocumentInput.value_or(ui::Json::array()));
  }
  return connect(this, _alive, std::move(params));
}

// Takes the editor as a plain pointer and the flag by value: the coroutine keeps the flag alive
// after the editor has gone, and self may be touched only once the flag has been checked.
ui::Future<void> Editor::connect(Editor* self, std::shared_ptr<bool> alive, ui::Json params) {
  std::int64_t id = -1;
  try {
    id = co_await win().createConnection(0, params);
  } catch (const std::exception& e) {
    if (!*alive) co_return;
    // No connection, no document: the load fails like any other unexpected failure.
    self->onLoadFailed(std::string("no engine connection: ") + e.what(), kUnknownFailureCode);
    co_return;
  }
  if (!*alive) co_return;
  ui::BinaryMessenger* messenger = appContext().messenger;
  if (!messenger) {
    self->onLoadFailed("no messenger for the engine connection", kUnknownFailureCode);
    co_return;
  }
  self->_connectionId = id;
  self->_channel = std::make_unique<PDFChannel>(id, self->tag(), *messenger);
  // The editor is also the key under which its destructor removes this listener.
  self->_channel->addListener(self, [self](const NativeMessage& message) { self->handleMessage(message); });
}

void Editor::handleMessage(const NativeMessage& message) {
  const std::string name = message["_name"].stringOr("");
  // After a successful load the viewport sees each message first, and one that it takes goes no
  // further.
  if (success() && _viewport && _viewport->handleMessage(message.map())) return;
  if (name == "documentDimensions" || name.starts_with("/Document.")) {
    _document->handleMessage(message);
  } else if (name == "/DidFinishLoading") {
    // Only an explicit false is a failure; with true or no value the message is just logged.
    // Success is reported through the callback given to the document.
    if (message["_success"] == ui::Json(false)) {
      const ui::Json& code = message["_errorCode"];
      onLoadFailed(message["_error"].stringOr(""), code.isInt() ? code.asInt() : kUnknownFailureCode);
    }
    logDebug("[editor] /DidFinishLoading: " + message.toString());
  } else if (name == "print") {
    // Only the workspace's current editor prints, so a request reaching another one does nothing.
    if (_collaborators.currentWorkspaceEditor && _collaborators.currentWorkspaceEditor() == this &&
        _collaborators.print) {
      _collaborators.print();
    }
  } else if (name == "getPassword") {
    onPasswordRequest();
  } else if (name == "navigate") {
    const ui::Json& url = message["url"];
    if (url.isString() && !url.asString().empty()) {
      // Only the schemes the link helper lets through are opened.
      openURL(url.asString());
    } else {
      Logger::warn("[editor] navigate 消息里的 url 不可用: " + message.toString());
    }
  } else if (name == "navigateToDestination") {
    onNavigateToDestination(message);
  } else if (name == "formFocusChange") {
    setFormTextFieldFocused(message["focused"] == ui::Json(true));
  } else if (name == "/Focus.OnChanged") {
    onFocusChanged(message);
  } else if (name == "/Undo") {
    ui::unawaited(_undoManager->undo());
  } else if (name == "/Redo") {
    ui::unawaited(_undoManager->redo());
  }
  // "loadProgress", "beep", "printPreviewLoaded", "setIsSelecting", "email" and unknown events
  // need nothing.
}

void Editor::onNavigateToDestination(const NativeMessage& message) {
  if (!_viewport) return;
  const ui::Json& page = message["page"];
  // A missing page counts as page 0, and a fractional number is cut to its whole part. The other
  // fields fall back to zoom 1 and the point (0, 0).
  const int index = page.isNumber() ? static_cast<int>(page.asDouble()) : 0;
  _viewport->setZoom(message["zoom"].doubleOr(1));
  _viewport->goToPageAndXY(index, message["x"].doubleOr(0), message["y"].doubleOr(0));
}

void Editor::onPasswordRequest() {
  TRACE_EVENT("request_password");
  _encrypted = true;
  ++_passwordRequests;
  // The phase itself does not change on a password request, so its listeners have to be notified
  // by hand. The counter lets them tell a repeated request from the first.
  _loadPhase.notifyListeners();
}

void Editor::submitPassword(const std::string& password) {
  const std::string path = _document->initialParams().uri ? _document->initialParams().uri->url : "";
  // The URI is updated even if there is no channel to send the password to.
  _document->updateInitialURI(URI(path, password));
  if (_channel) ui::unawaited(_channel->send(ui::Json::object({{"_name", "getPasswordComplete"}, {"password", password}})));
}

void Editor::onLoadSuccess() {
  // A document that opens without pages is handled as a failed load, with a code of its own.
  if (_document->pages().empty()) {
    onLoadFailed("No any page!", kNoPagesCode);
    return;
  }
  logWarn("**************** _onLoadSuccess() ****************");
  if (_collaborators.documentOpened) _collaborators.documentOpened();
  telemetry().send(TelemetryEvent::featureUsed, "open_document");
  // Needs the channel, so this may run only after connect has made it.
  _viewport = std::make_unique<PDFViewport>(*_channel, *_document, _initialViewportState);
  _bucketLoader = std::make_unique<BucketLoader>(*this);
  // Set after the viewport and the loader are made, so that listeners of the phase find both.
  _loadPhase.setValue(EditorLoadPhase::success);
  tracer().addSuccessfulFile(_document->uri().url);
}

void Editor::onLoadFailed(const std::string& error, std::int64_t code) {
  logWarn("**************** _onLoadFailed() ****************");
  if (_collaborators.sessionFailed) _collaborators.sessionFailed("load");
  tracer().addFailedFile(_document->uri().url);
  // Code and text are stored before the phase changes, so a listener that reacts to the failure
  // can read them.
  _failureCode = code;
  _failureText = error;
  _loadPhase.setValue(EditorLoadPhase::failed);
  // An exception thrown while reporting the failure is captured here and does not reach the
  // message handler or the connecting coroutine.
  try {
    actOnFailure(error, code);
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
  }
}

// The listed codes are expected failures and are logged as warnings; any other code is captured as
// an exception with a stack trace. Both use the redacted path.
void Editor::actOnFailure(const std::string& error, std::int64_t code) {
  const std::string& path = _document->uri().url;
  const std::string shown = redactPath(path);
  switch (code) {
    case 2: {
      std::error_code ec;
      // This overload reports errors through ec instead of throwing, and a check that fails counts
      // as a file that does not exist.
      const bool exists = !path.empty() && std::filesystem::exists(path, ec);
      Logger::warn(std::string("[editor] 打开失败(") + (exists ? "没有访问权限" : "文件不存在") + "): " + shown);
      break;
    }
    case 3: Logger::warn("[editor] 打开失败(格式不是 PDF): " + shown); break;
    case 4: Logger::warn("[editor] 打开失败(密码不对): " + shown); break;
    case 5: Logger::warn("[editor] 打开失败(不支持的加密方式): " + shown); break;
    case kNoPagesCode: Logger::warn("[editor] 打开失败(一页都没有): " + shown); break;
    default:
      Logger::captureException(
          DocumentLoadingError(error + "\ncode: " + std::to_string(code) + "\nurl: " + shown), StackTrace::current());
  }
}

ui::Future<bool> Editor::save(std::optional<std::string> target) {
  auto alive = _alive;
  // The selection is cleared before the document is written. The editor may go during the wait,
  // and then the result is false.
  co_await clearSelection();
  if (!*alive) co_return false;
  co_return co_await _document->save(std::move(target));
}

void Editor::requestFocus() { _focusScope->requestFocus(); }

void Editor::syncBrightness() {
  const bool dark = windowIsDark();
  if (dark == _isDark) return;
  // Recorded even without a channel; a load that starts later passes this value on.
  _isDark = dark;
  ui::Json message = brightnessParams(dark);
  message.set("_name", "/SetBrightness");
  if (_channel) ui::unawaited(_channel->send(std::move(message)));
}

ui::Future<void> Editor::switchToForeground() {
  auto alive = _alive;
  if (_channel) {
    ui::Json request = ui::Json::object({{"_name", "/LifeCycle.Set"}, {"state", "foreground"}});
    co_await _channel->post(std::move(request));
  }
  // The brightness may have changed while the editor was in the background, so it is compared
  // again here.
  if (*alive) syncBrightness();
}

ui::Future<void> Editor::switchToBackground() {
  auto alive = _alive;
  co_await clearSelection();
  // The flag is tested first, because reading _channel would touch a destroyed editor if it were
  // false.
  if (!*alive || !_channel) co_return;
  ui::Json request = ui::Json::object({{"_name", "/LifeCycle.Set"}, {"state", "background"}});
  co_await _channel->post(std::move(request));
}

std::unique_ptr<Editor> Editor::createFrontend() {
  // The twin opens the same URI and shares the undo manager. The caller owns it and still has to
  // load it; the two editors are linked by raw pointers only.
  auto twin = std::make_unique<Editor>(DocumentInitialParams::file(_document->uri()), _undoManager, _collaborators,
                                       _elements);
  twin->_readonly = true;
  twin->_backend = this;
  _frontend = twin.get();
  return twin;
}

ui::Future<void> Editor::close() {
  auto alive = _alive;
  cancelInputTimers();
  if (_readonly && _backend) {
    // The link is cut before the first await, so neither twin can reach the other while the
    // channel is closing. The comparison leaves a newer twin's link alone.
    if (_backend->_frontend == this) _backend->_frontend = nullptr;
    _backend = nullptr;
  }
  // Started but not waited for, unlike in save: closing the channel does not depend on its result.
  ui::unawaited(clearSelection());
  if (_channel) co_await _channel->close();
  if (!*alive) co_return;
  logDebug("[" + std::to_string(_connectionId) + "][" + _document->uri().url + "]" + (_readonly ? "[readonly]" : "") +
           " close");
}

// An index outside the document, such as -1, gives null. The page stays owned by the document.
PDFPage* Editor::getPageAtIndex(int index) const {
  const auto& pages = _document->pages();
  if (index < 0 || index >= static_cast<int>(pages.size())) return nullptr;
  return pages[index].get();
}

PDFPage* Editor::getPageAtGlobalOffset(Offset windowPoint) const {
  if (!_viewport || !_viewport->didReceiveFirstFrame()) return nullptr;
  return getPageAtDocumentPosition(_viewport->globalToDocument(windowPoint));
}

PDFPage* Editor::getPageAtDocumentPosition(Offset point) const {
  if (!_viewport || !_viewport->didReceiveFirstFrame()) return nullptr;
  // This first guess uses the vertical position alone; the page rects and the full point then
  // settle the index. getPageAtIndex turns an index out of range into null, so the result needs no
  // further check.
  const int candidate = _viewport->getPageAtY(point.dy);
  if (candidate < 0) return nullptr;
  const auto& pages = _document->pages();
  const int index = pageIndexAtPosition(
      static_cast<int>(pages.size()), [&](int i) { return pages[i]->rect; }, candidate, point);
  return getPageAtIndex(index);
}


}  // namespace vellora
