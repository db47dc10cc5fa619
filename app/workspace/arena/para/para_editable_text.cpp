/*
 * Keeps three parties in step while a text block is edited: the paragraph, which holds the value,
 * the platform's input method, and the render object that paints caret and selection. Edits go to
 * the paragraph as deltas and selection moves go through handleSelectionChanged; the paragraph's
 * notifications then come back through the listeners and cause a rebuild. Focus is the main
 * switch: gaining it opens the input connection and starts the blink, losing it closes the
 * connection, ends the composition and drops the overlay. Calls into the paragraph or the focus
 * node can re-enter this state, so several methods test _disposed again after them.
 */
#include "app/workspace/arena/para/para_editable_text.h"

#include <string>

#include "app/base/logger.h"
#include "app/workspace/arena/para/para_selection_overlay.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/render_object_widget.h"

namespace vellora {

namespace {

// The state's build fills in a fresh config each time. It is read whole when the render object is
// created and setter by setter when an existing one is updated.
struct EditableProps {
  Para* para = nullptr;
  ParaRenderEditableConfig config;
  ui::Key key;
};

// The leaf that makes the paragraph's render object and hands it the state's settings on every build.
class Editable final : public ui::RenderObjectWidget {
public:
  explicit Editable(EditableProps p) : RenderObjectWidget(p.key), props(std::move(p)) {}
  const EditableProps props;

  std::unique_ptr<ui::RenderObject> createRenderObject(ui::BuildContext&) const override {
    return std::make_unique<ParaRenderEditable>(*props.para, props.config);
  }
  // A render object that survives a rebuild learns of new settings only through these setters, so
  // a setting added to the config needs a line here too, or it keeps its first value. The
  // paragraph is not passed on: a change of paragraph comes with a new key, and so with a new
  // render object.
  void updateRenderObject(ui::BuildContext&, ui::RenderObject& renderObject) const override {
    auto& r = static_cast<ParaRenderEditable&>(renderObject);
    const ParaRenderEditableConfig& c = props.config;
    r.setSelection(c.selection);
    r.setCursorColor(c.cursorColor);
    r.setShowCursor(c.showCursor);
    r.setHasFocus(c.hasFocus);
    r.setSelectionColor(c.selectionColor);
    r.setDevicePixelRatio(c.devicePixelRatio);
    r.setStartHandleLayerLink(c.startHandleLayerLink);
    r.setEndHandleLayerLink(c.endHandleLayerLink);
    r.setOwner(c.owner);
    r.setOnSelectionChanged(c.onSelectionChanged);
    r.setOnCaretChanged(c.onCaretChanged);
  }
};

// Next and previous count as well, because moving the focus elsewhere also takes it from this
// node. For other actions finalizeEditing ends the composition and leaves the focus where it is.
bool finishesWithUnfocus(ui::TextInputAction action) {
  using A = ui::TextInputAction;
  return action == A::done || action == A::go || action == A::search || action == A::send || action == A::next ||
         action == A::previous;
}

}  // namespace

std::unique_ptr<ui::StateBase> ParaEditableText::createState() const { return std::make_unique<ParaEditableTextState>(); }

ParaEditableTextState::ParaEditableTextState() = default;
ParaEditableTextState::~ParaEditableTextState() = default;

// Null as long as the key has no render object, which is the case before the first build and after
// didUpdateWidget has replaced the key. Callers have to test the result.
ParaRenderEditable* ParaEditableTextState::renderEditable() const {
  return dynamic_cast<ParaRenderEditable*>(_renderKey.renderBox());
}

// --- Lifecycle ---

void ParaEditableTextState::initState() {
  attachPara(para());
  // Starts from the node's present state, so that onFocusChanged reacts only to a change that
  // comes after this point.
  _hadFocus = para().focusNode().hasFocus();
}

// The callbacks hold a bare this, so each attach needs a detachPara on the same paragraph before
// this state goes away. The listeners are registered under this as their key, while imeHook is a
// single slot that is simply overwritten.
void ParaEditableTextState::attachPara(Para& p) {
  p.addListener(this, [this] { onParaChanged(); });
  p.focusNode().addListener(this, [this] { onFocusChanged(); });
  p.imeHook = [this] { onImeEditingStateChanged(); };
}

void ParaEditableTextState::detachPara(Para& p) {
  p.removeListener(this);
  p.focusNode().removeListener(this);
  p.imeHook = nullptr;
}

// The handle flag is passed on even when the paragraph stays the same, since the editing view
// changes it through a plain rebuild. On a change of paragraph the old one is still dereferenced
// here to detach from it, so it must live until this call is over.
void ParaEditableTextState::didUpdateWidget(const ParaEditableText& old) {
  if (_overlay) _overlay->setHandlesVisible(widget().props.showSelectionHandles);
  if (old.props.para == widget().props.para) return;
  detachPara(*old.props.para);
  attachPara(para());
  // Another block under the same view: its own render object (the handles rode on the old one), and
  // the input method hears its text.
  _overlay.reset();
  _renderKey = ui::GlobalKey();
  onImeEditingStateChanged();
}

void ParaEditableTextState::dispose() {
  // Set before the teardown, so that callbacks it triggers return early. It also makes the
  // setCursorOpacity call at the end of stopCursorTimer store its number without touching the
  // render object or the notifier.
  _disposed = true;
  detachPara(para());
  stopCursorTimer();
  closeInputConnectionIfNeeded();
  _overlay.reset();
}

// --- Listeners ---

void ParaEditableTextState::onParaChanged() {
  if (_disposed || !mounted()) return;
  startOrStopCursorTimerIfNeeded();
  updateOrDisposeOverlay();
  setState({});
}

// Without focus the overlay is destroyed, not just hidden; the next accepted selection change
// builds a new one.
void ParaEditableTextState::updateOrDisposeOverlay() {
  if (!_overlay) return;
  if (para().focusNode().hasFocus()) {
    _overlay->update(para().value());
  } else {
    _overlay.reset();
  }
}

void ParaEditableTextState::onFocusChanged() {
  if (_disposed || !mounted()) return;
  const bool focused = para().focusNode().hasFocus();
  // Lets only a real switch between focused and unfocused through, so a repeated notification
  // neither reopens the connection nor clears the composition again.
  if (focused == _hadFocus) return;
  _hadFocus = focused;
  openOrCloseInputConnectionIfNeeded();
  startOrStopCursorTimerIfNeeded();
  updateOrDisposeOverlay();
  if (focused) {
    const ui::TextSelection s = para().value().selection;
    // A negative offset means that no caret has been placed yet, so it goes to the end: a text of
    // size 5 with selection -1 to -1 gets a caret at 5. A valid selection from an earlier visit is
    // kept.
    if (s.start() < 0 || s.end() < 0)
      handleSelectionChanged(ParaSelection::collapsed(static_cast<int>(para().value().text.size())), std::nullopt);
  } else {
    Logger::debug("############# FocusChanged, clear the selection");
    // The selection stays for the next visit; only the composition ends.
    para().clearComposing();
  }
  setState({});
}

void ParaEditableTextState::onImeEditingStateChanged() {
  if (_disposed) return;
  const ui::TextEditingValue& v = para().value();
  Logger::debug("_onIMEEditingStateChanged() text: " + std::to_string(v.text.size()) +
                ", selection: " + std::to_string(v.selection.baseOffset));
  // Without an open connection nothing is lost, because openInputConnection sends the current
  // value itself.
  if (hasInputConnection()) _connection->setEditingState(v);
}

// --- Input method ---

void ParaEditableTextState::updateEditingValueWithDeltas(const std::vector<ui::TextEditingDelta>& deltas) {
  Logger::debug("=======> IME: " + std::to_string(deltas.size()) + ", " +
                (deltas.empty() ? std::string("(none)")
                                : paraDeltaToString(ParaLocalDeltaText::fromPlatform(deltas.front(), TextEditingDeltaSource::ime))));
  // The order matters, as each delta is applied to the value the one before it left behind. If
  // applying one disposes this state, the rest of the batch is dropped.
  for (const ui::TextEditingDelta& delta : deltas) {
    if (_disposed) return;
    para().updateWithTextEditingDelta(delta, TextEditingDeltaSource::ime);
  }
  if (hasInputConnection()) restartCursorTimer();
}

void ParaEditableTextState::updateEditingValue(const ui::TextEditingValue& value) {
  const ui::TextEditingValue& current = para().value();
  // With text and composing range unchanged, only the selection can differ, so no delta is made.
  // For "abc" with the caret going from 1 to 3, this is a keyboard selection change to 3; had the
  // text become "abcd", the value would go on as an edit.
  if (value.text == current.text && value.composing == current.composing) {
    handleSelectionChanged({value.selection, ui::TextAffinity::downstream}, ParaSelectionCause::keyboard);
  } else {
    setTextEditingValue(value, TextEditingDeltaSource::ime);
  }
  if (hasInputConnection()) restartCursorTimer();
}

void ParaEditableTextState::performAction(ui::TextInputAction action) {
  // A line break arrives as a delta of its own.
  if (action == ui::TextInputAction::newline) return;
  finalizeEditing(action, finishesWithUnfocus(action));
}

void ParaEditableTextState::finalizeEditing(ui::TextInputAction action, bool unfocus) {
  // Done first, while this node still has the focus, and also for actions that keep the focus.
  para().clearComposing();
  if (!unfocus) return;
  ui::FocusNode& node = para().focusNode();
  if (action == ui::TextInputAction::next) {
    node.nextFocus();
  } else if (action == ui::TextInputAction::previous) {
    node.previousFocus();
  } else {
    node.unfocus();
  }
}

void ParaEditableTextState::connectionClosed() {
  // The input method has already let go of this client when it says so.
  if (!_connection) return;
  // Dropped without close(), unlike in closeInputConnectionIfNeeded. It has to happen before the
  // unfocus below, whose focus change would otherwise find the connection and close it.
  _connection.reset();
  finalizeEditing(ui::TextInputAction::done, true);
}

// Without focus no connection is opened here; that follows in onFocusChanged once the focus has
// arrived.
void ParaEditableTextState::requestKeyboard() {
  if (para().focusNode().hasFocus()) {
    openInputConnection();
  } else {
    para().focusNode().requestFocus();
  }
}

void ParaEditableTextState::openOrCloseInputConnectionIfNeeded() {
  if (para().focusNode().hasFocus()) {
    openInputConnection();
  } else {
    closeInputConnectionIfNeeded();
    para().clearComposing();
  }
}

// A connection that exists but is no longer attached fails the first test and is replaced by a new
// one. Where the platform offers no text input, the method returns and editing goes on without a
// connection.
void ParaEditableTextState::openInputConnection() {
  if (hasInputConnection()) {
    _connection->show();
    return;
  }
  ui::TextInput* input = ui::TextInput::maybeOf();
  if (!input) return;
  _connection = input->attach(*this, {.inputType = ui::TextInputType::multiline,
                                      .obscureText = false,
                                      .inputAction = ui::TextInputAction::newline});
  _connection->show();
  // Forgets what the previous connection was told, so the first geometry for this one is sent even
  // if nothing has moved since.
  _lastGeometry = ui::Json();
  sendGeometry();
  _connection->setEditingState(para().value());
  scheduleGeometryReports();
}

void ParaEditableTextState::closeInputConnectionIfNeeded() {
  if (!_connection) return;
  _connection->close();
  _connection.reset();
}

// Keeps at most one callback pending, and each callback books the next until the connection closes
// or the state is disposed. The flag is cleared inside the callback before rescheduling, or the
// chain would end after one frame.
void ParaEditableTextState::scheduleGeometryReports() {
  if (_geometryScheduled || !mounted()) return;
  _geometryScheduled = true;
  ui::WidgetsBinding::of(context()).addPostFrameCallback([self = std::weak_ptr<ui::StateBase>(keepAlive()), this](ui::Duration) {
    // Must come before any member is touched, because the captured this may be gone by the time
    // the frame ends.
    if (self.expired()) return;
    _geometryScheduled = false;
    if (_disposed || !hasInputConnection()) return;
    sendGeometry();
    scheduleGeometryReports();
  });
}

void ParaEditableTextState::sendGeometry() {
  ParaRenderEditable* r = renderEditable();
  if (!r || !r->hasSize() || !r->attached() || !hasInputConnection()) return;
  const ui::Matrix4 transform = r->getTransformTo();
  const ui::TextEditingValue& v = para().value();
  const ParaSelection& s = r->selection();
  std::optional<ui::Rect> caret;
  if (s.isValid() && s.isCollapsed()) caret = r->getLocalRectForCaret({s.baseOffset, s.affinity});
  const ui::TextRange c = v.composing;
  std::optional<ui::Rect> composing = c.isValid() ? r->getRectForComposingRange(c) : std::nullopt;
  // A composing rectangle is sent in every report: without one for the range, the caret's place at
  // the start of the composition stands in, or the one at offset 0 when nothing is being composed.
  if (!composing) composing = r->getLocalRectForCaret({c.isValid() ? c.start : 0});
  const ui::Rect caretRect = caret.value_or(ui::Rect{});
  // The key holds what decides whether a new report is due. A block shifted by 10 pixels changes
  // its translation entries and is reported, while a caret blink changes none of them and sends
  // nothing. The has_value entry tells a missing caret from one whose rectangle is all zeros.
  ui::Json key = ui::Json::array({r->size().width, r->size().height, transform(0, 3), transform(1, 3), caret.has_value(),
                                  caretRect.left, caretRect.top, caretRect.height(), composing->left, composing->top,
                                  composing->width(), composing->height()});
  if (key == _lastGeometry) return;
  _lastGeometry = key;
  _connection->setEditableSizeAndTransform(r->size(), transform);
  if (caret) _connection->setCaretRect(*caret);
  _connection->setComposingRect(*composing);
}

// --- Edits and selections ---

void ParaEditableTextState::setTextEditingValue(const ui::TextEditingValue& value, TextEditingDeltaSource source) {
  para().updateWithTextEditingDelta(ui::deltaBetween(para().value(), value), source);
}

// Takes one of two ways. A pure keyboard selection goes through handleSelectionChanged and keeps
// the render object's affinity; everything else becomes a delta marked as an action, with the
// overlay told of the new value beforehand.
void ParaEditableTextState::userUpdateTextEditingValue(const ui::TextEditingValue& value, ParaSelectionCause cause) {
  // A selection the keyboard made is a selection change like any other, so its handles hide.
  if (cause == ParaSelectionCause::keyboard && value.text == para().value().text &&
      value.composing == para().value().composing) {
    const ParaRenderEditable* r = renderEditable();
    handleSelectionChanged({value.selection, r ? r->selection().affinity : ui::TextAffinity::downstream}, cause);
    return;
  }
  if (_overlay) _overlay->update(value);
  setTextEditingValue(value, TextEditingDeltaSource::action);
  if (_disposed) return;
  // Commands that follow in the same turn start from the applied selection.
  if (ParaRenderEditable* r = renderEditable())
    r->setSelection({para().value().selection, r->selection().affinity});
}

void ParaEditableTextState::handleSelectionChanged(const ParaSelection& selection,
                                                   std::optional<ParaSelectionCause> cause) {
  // A selection outside the text is dropped whole: paragraph, overlay and focus stay as they are
  // and the callback is not called.
  if (!para().isSelectionWithinTextBounds(selection)) return;
  para().setSelection(selection);
  if (_disposed) return;
  ParaRenderEditable* r = renderEditable();
  if (r) r->setSelection(selection);
  // Either shows the input method or asks for focus, which can run onFocusChanged, hence the test
  // that follows.
  requestKeyboard();
  if (_disposed) return;
  if (_overlay) _overlay->hide();
  // The overlay is rebuilt on each accepted change, so that it starts from the current render
  // object and value. Without a render object there is none until a later change.
  _overlay.reset();
  if (r) {
    _overlay = std::make_unique<ParaTextSelectionOverlay>(ParaTextSelectionOverlay::Config{
        .context = &context(),
        .renderObject = r,
        .delegate = this,
        .toolbarLink = _toolbarLink,
        .startHandleLink = _startHandleLink,
        .endHandleLink = _endHandleLink,
        .value = para().value(),
        .onSelectionHandleTapped = widget().props.onSelectionHandleTapped});
    _overlay->setHandlesVisible(widget().props.showSelectionHandles);
    _overlay->showHandles();
  }
  // Called last, when paragraph, render object and overlay already agree. The editing view may
  // answer with a new handle flag, which returns through didUpdateWidget.
  if (widget().props.onSelectionChanged) widget().props.onSelectionChanged(selection, cause);
}

bool ParaEditableTextState::showToolbar() {
  if (!_overlay || _overlay->toolbarShown()) return false;
  _overlay->showToolbar();
  return true;
}

void ParaEditableTextState::hideToolbar() {
  if (_overlay) _overlay->hide();
}

void ParaEditableTextState::toggleToolbar() {
  if (_overlay && !_overlay->toolbarShown()) {
    showToolbar();
  } else {
    hideToolbar();
  }
}

// --- Caret blink ---

void ParaEditableTextState::startOrStopCursorTimerIfNeeded() {
  // The caret blinks only for a collapsed selection with focus. Calling this again while nothing
  // has changed leaves a running timer alone, so the rhythm is not disturbed.
  const bool wanted = para().focusNode().hasFocus() && para().value().selection.isCollapsed();
  if (_blinkTimer == 0 && wanted) {
    startCursorTimer();
  } else if (_blinkTimer != 0 && !wanted) {
    stopCursorTimer();
  }
}

void ParaEditableTextState::startCursorTimer() {
  if (_disposed) return;
  _targetCursorVisibility = true;
  setCursorOpacity(1);
  _blinkLoop = &ui::EventLoop::require();
  // The interval serves as first delay and as period: the caret is on at 0 ms, off at 500, on
  // again at 1000. The callback holds a bare this, so dispose has to cancel the timer, on the loop
  // remembered above.
  _blinkTimer = _blinkLoop->addTimer(kCursorBlinkInterval, [this] { cursorTick(); }, kCursorBlinkInterval);
}

void ParaEditableTextState::stopCursorTimer() {
  if (_blinkTimer != 0 && _blinkLoop) _blinkLoop->cancelTimer(_blinkTimer);
  _blinkTimer = 0;
  _targetCursorVisibility = false;
  setCursorOpacity(0);
}

// Typing makes the caret show at once for a full interval, wherever the blink was. With a range
// selected or without focus it stays off, because the second call does not start the timer.
void ParaEditableTextState::restartCursorTimer() {
  stopCursorTimer();
  startOrStopCursorTimerIfNeeded();
}

void ParaEditableTextState::cursorTick() {
  if (_disposed) return;
  _targetCursorVisibility = !_targetCursorVisibility;
  setCursorOpacity(_targetCursorVisibility ? 1 : 0);
}

void ParaEditableTextState::setCursorOpacity(double opacity) {
  _cursorOpacity = opacity;
  if (_disposed) return;
  // Goes straight to the render object, so a blink needs no rebuild. The stored opacity lets a
  // build in mid-blink use the same colour.
  if (ParaRenderEditable* r = renderEditable()) r->setCursorColor(widget().props.cursorColor.scaleOpacity(opacity));
  _cursorVisible->setValue(opacity > 0);
}

// --- Build ---

ui::WidgetRef ParaEditableTextState::build(ui::BuildContext& context) {
  const auto& p = widget().props;
  Para& para = *p.para;
  ParaRenderEditable* current = renderEditable();
  // The paragraph's selection is joined with an affinity taken from the current render object, so
  // that a rebuild does not reset it to downstream; only a first build starts there.
  const ui::TextAffinity affinity = current ? current->selection().affinity : ui::TextAffinity::downstream;
  ParaRenderEditableConfig config;
  config.selection = {para.value().selection, affinity};
  config.cursorColor = p.cursorColor.scaleOpacity(_cursorOpacity);
  config.selectionColor = p.selectionColor;
  config.showCursor = _cursorVisible;
  config.hasFocus = para.focusNode().hasFocus();
  config.devicePixelRatio = ui::MediaQuery::devicePixelRatioOf(context);
  config.startHandleLayerLink = _startHandleLink;
  config.endHandleLayerLink = _endHandleLink;
  config.owner = this;
  config.onSelectionChanged = [this](const ParaSelection& selection, ParaRenderEditable&, ParaSelectionCause cause) {
    handleSelectionChanged(selection, cause);
  };
  // The caret's place reaches the input method after the frame, not from here.
  config.onCaretChanged = [](const ui::Rect&) {};
  // Starts the reports again if their chain has ended; while one is pending this does nothing.
  if (hasInputConnection()) scheduleGeometryReports();
  return ui::Focus({.focusNode = &para.focusNode(),
                    .autofocus = true,
                    .child = ui::make<Editable>(EditableProps{.para = &para, .config = std::move(config), .key = _renderKey})});
}

}  // namespace vellora
