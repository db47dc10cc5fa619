// The editor's modes, element selection and editing, hover, element hit test and insert gate.
#include <cstdlib>

#include "app/pdf/drag_session.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/viewport.h"

namespace vellora {
namespace {

const char* const kLinkKey = "Link";

bool isLink(const PDFElement& element) { return element.kind.key == kLinkKey; }

// A kind matches only when both key and handler agree, so the same key under another handler
// counts as a different tool.
bool sameKind(const ElementType& a, const ElementType& b) { return a.key == b.key && a.handler == b.handler; }

std::string describe(const PDFElement* element) { return element ? element->toString() : "null"; }

}  // namespace

// A switch between two real modes passes through None. From annotation to content, None is applied
// at once and the timer applies content after kModeSwitchDelay; from None the target is applied
// directly, and a request for None needs no timer.
void Editor::setMode(Mode& target) {
  if (!success()) return;
  // The latest request wins over one still waiting behind the None mode.
  cancelModeTimer();
  // This test comes after the cancel on purpose: asking for None while None is only a stopover
  // drops the waiting switch and stays in None.
  if (&target == &mode()) return;
  Mode* now = &target;
  if (!mode().isNone()) {
    now = _noneMode.get();
    if (&target != now) {
      // The callback keeps a reference to the target mode, so the mode must outlive the timer. It
      // asks success() again because the session can change during the delay.
      _modeTimer = ui::EventLoop::require().addTimer(kModeSwitchDelay, [this, &target] {
        _modeTimer.reset();
        if (success()) applyMode(target);
      });
    }
  }
  clearTextSelection();
  applyMode(*now);
}

// The old mode hears onInactive while it is still the current one, and the new mode hears onActive
// only once mode() already returns it.
void Editor::applyMode(Mode& next) {
  mode().onInactive();
  _mode.setValue(&next);
  next.onActive();
}

// Without a running event loop there is nothing to cancel at, and the stored handle is simply
// forgotten.
void Editor::cancelModeTimer() {
  if (!_modeTimer) return;
  if (auto* loop = ui::EventLoop::current()) loop->cancelTimer(*_modeTimer);
  _modeTimer.reset();
}

// Returns the mode that was asked for, which need not be current yet: toggling content while in
// annotation mode returns content although mode() is None until the timer fires.
Mode& Editor::toggleMode(Mode& target) {
  Mode& next = &target == &mode() ? *_noneMode : target;
  setMode(next);
  return next;
}

Mode& Editor::labelToMode(ModeLabel label) {
  switch (label) {
    case ModeLabel::annotation: return *_annotationMode;
    case ModeLabel::content: return *_contentMode;
    case ModeLabel::none: break;
  }
  return *_noneMode;
}

Mode& Editor::resetMode() {
  setMode(*_noneMode);
  return *_noneMode;
}

// Nobody waits for the engine's reply, so callers go on before the engine has cleared its
// selection.
void Editor::clearTextSelection() {
  if (_channel) ui::unawaited(_channel->post(ui::Json::object({{"_name", "/Selection.Clear"}})));
}

// The alive flag travels as a parameter, so the coroutine keeps its own share of it and can still
// read it after the editor is gone.
ui::Future<void> Editor::select(PDFElement* element) { return runSelect(this, _alive, element); }

// Changes the selection in a fixed order: end a running edit, clear the text selection, release
// the old element, take the new one, then announce it. A null element just deselects.
ui::Future<void> Editor::runSelect(Editor* self, std::shared_ptr<bool> alive, PDFElement* element) {
  // A request that arrives while another is suspended in the wait below is dropped, not queued.
  if (self->_selecting) {
    self->logDebug("ignore selecting: " + describe(element));
    co_return;
  }
  if (element == self->_selectedElement) co_return;
  self->_selecting = true;
  try {
    // The edit has to end before _selectedElement changes, because endEditSelectedElement() calls
    // onEndEdit() on whichever element is selected at that moment.
    if (self->_editingElement.value()) {
      co_await self->endEditSelectedElement();
      // The editor no longer exists here, so not even _selecting may be reset.
      if (!*alive) co_return;
    }
    self->clearTextSelection();
    if (PDFElement* previous = self->_selectedElement) {
      // The listener goes first, so changes the element makes in onUnselected() no longer count as
      // changes of the selection.
      previous->removeListener(self);
      previous->onUnselected();
    }
    self->_selectedElement = element;
    if (element) {
      element->onSelected();
      // Views of the selection follow the element's own changes.
      element->addListener(self, [self] { self->_selectionVersion.setValue(self->_selectionVersion.value() + 1); });
    }
    self->_selectionVersion.setValue(self->_selectionVersion.value() + 1);
    // In the content mode the view stays where it is; elsewhere it moves to the newly selected
    // element.
    if (element && !self->mode().isContent() && self->_viewport) {
      self->_viewport->goToElement(element->rect(), element->page());
    }
    self->setHoveringElement(nullptr);
  } catch (const std::exception& e) {
    // Catching here lets the flag below be reset. If the exception escaped, _selecting would stay
    // true and each later select() would be ignored.
    Logger::captureException(e, StackTrace::current());
  }
  self->_selecting = false;
}

// Opens a nested undo stack that endEditSelectedElement() closes again, so undo during the edit is
// kept apart from the document's steps.
void Editor::startEditSelectedElement() {
  _editingElement.setValue(true);
  _undoManager->startNestedUndoStack();
  if (_selectedElement) _selectedElement->onStartEdit();
  _selectionVersion.setValue(_selectionVersion.value() + 1);
}

// The flag falls and the nested stack closes before onEndEdit() runs, so anything undoable
// recorded in there would land outside the nested stack. The editor may vanish during that wait,
// hence the check before the version is raised.
ui::Future<void> Editor::endEditSelectedElement() {
  auto alive = _alive;
  _editingElement.setValue(false);
  // What was undoable while editing ends with the editing.
  if (_undoManager->isNested()) _undoManager->endNestedUndoStack();
  if (_selectedElement) {
    co_await _selectedElement->onEndEdit();
    if (!*alive) co_return;
  }
  _selectionVersion.setValue(_selectionVersion.value() + 1);
}

void Editor::setHoveringElement(PDFElement* element) {
  if (element != _hoveringElement.value()) _hoveringElement.setValue(element);
}

// Finds the page under the point, converts the point to page coordinates and asks the bucket that
// fits the mode. The result is null while the page lacks either bucket or its active bucket is not
// loaded.
PDFElement* Editor::getElementAtDocumentPosition(Offset point) {
  PDFPage* page = getPageAtDocumentPosition(point);
  if (!page || !page->annotationBucket || !page->contentBucket) return nullptr;
  Bucket* active = page->activeBucket();
  if (!active->loaded()) {
    logWarn("bucket#" + std::to_string(page->index()) + " isn't loaded yet!");
    return nullptr;
  }
  const Offset pagePoint = _viewport->documentToPage(point, *page);
  PDFElement* candidate = nullptr;
  if (mode().isContent()) {
    // Links stay reachable in the content mode, above the content objects.
    PDFElement* annotation = page->annotationBucket->getElementAtPointNow(pagePoint);
    // Only a link annotation wins here; any other annotation under the point is passed over and
    // the content below it is looked up instead.
    candidate = annotation && isLink(*annotation) ? annotation : page->contentBucket->getElementAtPointNow(pagePoint);
  } else {
    candidate = page->annotationBucket->getElementAtPointNow(pagePoint);
  }
  if (!candidate) return nullptr;
  const ElementType* tool = mode().activeType();
  // With a tool chosen, only elements of the tool's own kind can be hit. In the content mode this
  // also filters out links, unless the tool is the link tool.
  if (mode().isNone() || !tool || sameKind(candidate->kind, *tool)) return candidate;
  logDebug("[" + tag() + "] skip: " + candidate->toString());
  return nullptr;
}

PDFElement* Editor::getElementAtViewportPosition(Offset windowPoint) {
  if (!_viewport) return nullptr;
  return getElementAtDocumentPosition(_viewport->globalToDocument(windowPoint));
}

// A running session blocks new ones until kInsertSessionGap has passed since its last event. The
// distance is taken without its sign, so an event time ahead of the clock is measured the same
// way.
bool Editor::acceptsNewInsertSession() const {
  if (!_currentInsertSession) return true;
  const auto since = ui::EventLoop::require().now() - _currentInsertSession->lastEventTime;
  return std::abs(since.count()) >= std::chrono::duration_cast<ui::Duration>(kInsertSessionGap).count();
}

// A refusal leaves the current session untouched and gives up the share of the new one that was
// passed in.
bool Editor::openNewInsertSession(std::shared_ptr<InsertSession> session) {
  if (!acceptsNewInsertSession()) return false;
  _currentInsertSession = std::move(session);
  return true;
}

ui::Future<void> Editor::addSignature() {
  if (!_addSignatureHook) {
    logWarn("no view shows the add-signature dialog for " + tag());
    return ui::Future<void>::value();
  }
  // A copy: the dialog's view may take the hook back while it runs.
  auto hook = _addSignatureHook;
  return hook();
}

void Editor::setCurrentDragSession(std::shared_ptr<DragSession> session) {
  _currentDragSession = std::move(session);
}

// Compared by identity, so a late close from a replaced session cannot end the one that followed
// it.
void Editor::closeInsertSession(const InsertSession& session) {
  if (_currentInsertSession.get() == &session) _currentInsertSession.reset();
}

bool Editor::isInsertingElement(const PDFElement& element) const {
  return _currentInsertSession && _currentInsertSession->element() == &element;
}

std::unique_ptr<Bucket> Editor::makeBucket(PDFPage& page, bool annotation) {
  return std::make_unique<Bucket>(*this, page, annotation,
                                  annotation ? _elements.annotationDecoder : _elements.contentDecoder);
}

// Without a channel the caller gets an empty message at once rather than a failure. A null kind
// leaves the type route unset, while the handler is passed in both cases.
ui::Future<NativeMessage> Editor::postElementRequest(ui::Json request, const std::string& handler,
                                                     const ElementType* kind) {
  if (!_channel) return ui::Future<NativeMessage>::value(NativeMessage::empty());
  PostOptions options;
  options.handler = handler;
  if (kind) options.type = ElementTypeRoute{kind->key, kind->handler};
  return _channel->post(std::move(request), options);
}

void Editor::onBucketChanged(PDFPage& page, bool annotationBucket) {
  _document->onBucketChanged(page, annotationBucket);
}

// Drops the editor's pointers into a bucket that is going away: selection, hover, insert session
// and drag. The selected element gets no onUnselected() call, only the listener is taken off and
// the version raised.
void Editor::onBucketDisposed(Bucket& bucket) {
  if (_selectedElement && &_selectedElement->bucket == &bucket) {
    _selectedElement->removeListener(this);
    _selectedElement = nullptr;
    _selectionVersion.setValue(_selectionVersion.value() + 1);
  }
  if (PDFElement* hovering = _hoveringElement.value(); hovering && &hovering->bucket == &bucket) {
    _hoveringElement.setValue(nullptr);
  }
  if (_currentInsertSession && &_currentInsertSession->bucket == &bucket) {
    // Others may still share the session, so it is detached from the bucket before the editor lets
    // go of its own share.
    _currentInsertSession->detach();
    _currentInsertSession.reset();
  }
  // The dragged element goes with its page; the gesture can only end as failed.
  if (_currentDragSession && &_currentDragSession->page() == &bucket.page) _currentDragSession->abandon();
}

}  // namespace vellora
