/*
 * Edits one text block by changing a local text value at once and queueing the same change on a
 * backend for the engine. Text input, styles and alignment all pass through update, which also
 * files the undo entry. An undo swaps in a fresh backend, lets the engine step back and, during
 * editing, reads the text again. The styles shown for the selection come from the backend's glyphs
 * once the queued edits are applied; generation counters discard answers that came too late. Work
 * that resumes after a wait checks the shared _alive flag before it touches the Para.
 */
#include "app/pdf/para/para.h"

#include <algorithm>

#include "app/base/json_ex.h"
#include "app/base/logger.h"
#include "app/base/undo_manager.h"
#include "app/pdf/compound_attribute.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"

namespace vellora {
namespace {

constexpr double kCaretFontSize = 14;
const ui::Color kCaretColor(0xFF000000u);

// Two negative offsets mean no selection and pass unchanged. Otherwise each offset is clamped by
// itself, which keeps the direction: with length 5, base 9 and extent 3 become 5 and 3.
ui::TextSelection clampSelection(ui::TextSelection selection, int length) {
  if (selection.baseOffset < 0 && selection.extentOffset < 0) return selection;
  return {std::clamp(selection.baseOffset, 0, length), std::clamp(selection.extentOffset, 0, length)};
}

// A negative bound marks an empty range and is left alone. The end never falls below the start:
// 7..9 with length 5 becomes 5..5.
ui::TextRange clampRange(ui::TextRange range, int length) {
  if (range.start < 0 || range.end < 0) return range;
  const int start = std::clamp(range.start, 0, length);
  return {start, std::clamp(range.end, start, length)};
}

// Made outside the coroutines, and named before each co_await: GCC mishandles braced lists of
// literals and temporaries in a coroutine's awaited expression.
ui::Json paraMessage(const std::string& name) { return ui::Json::object({{"_name", name}}); }

void reportError(const std::string& message) {
  Logger::captureException(GenericError(message), StackTrace::current(1));
}

}  // namespace

// reset creates the first backend, so _backend is set for the whole life of the object.
Para::Para(PDFElement& element) : element(element) { reset(); }

Para::~Para() {
  *_alive = false;
  _backend->removeListener(this);
}

Editor& Para::editor() const { return element.page().document.editor(); }

UndoManager& Para::undoManager() const { return element.host().elementUndoManager(); }

// Adds the ids of the element and its page, so that callers only build the message name.
ui::Future<NativeMessage> Para::postMessage(ui::Json message) {
  message.set("id", element.id());
  message.set("pageId", element.page().pageId);
  return element.postMessage(std::move(message));
}

Rect Para::blockRect() const { return element.rect(); }

void Para::setBlockRect(const Rect& rect) { element.onNativeRectUpdated(rect); }

double Para::getZoom() const {
  PDFViewport* viewport = editor().viewport();
  return viewport ? viewport->zoom() : 1;
}

// Scaled by the zoom: a rect 20 high at zoom 2 gives 40.
double Para::height() const { return element.rect().height() * getZoom(); }

// --- Backend and lifecycle ---

std::shared_ptr<ParaBackend> Para::reset() {
  // Handed back to the caller because undo still has to wait for the edits queued on it; null on
  // the constructor's call.
  std::shared_ptr<ParaBackend> old = _backend;
  if (old) old->removeListener(this);
  _backend = std::make_shared<ParaBackend>(*this, _alive);
  _backend->addListener(this, [this] { onBackendChanged(); });
  _value = ui::TextEditingValue{u"", ui::TextSelection::collapsed(0), ui::TextRange::empty()};
  _selectedStyles.clear();
  // Lets a load start for the new backend even while one for the old backend is still waiting.
  _initializing = false;
  // Marks the caret callbacks queued on the old backend as outdated.
  ++_backendGeneration;
  return old;
}

void Para::onBackendChanged() {
  disabled = false;
  scheduleStyleRefresh();
  notifyListeners();
}

ui::Future<void> Para::init() {
  // A second caller (a second tap while the first one's load runs) must wait for the text too.
  if (_initializing && _loading) return *_loading;
  _loading = load(this, _alive);
  return *_loading;
}

ui::Future<void> Para::load(Para* self, std::shared_ptr<bool> alive) {
  // A load that finds another one running returns without waiting for it, which is why init hands
  // out the shared future.
  if (self->_backend->inited() || self->_initializing) co_return;
  self->_initializing = true;
  self->disabled = false;
  // The copy keeps this backend alive during the wait and shows afterwards whether reset replaced
  // it. In that case _initializing belongs to the new backend and must stay as it is.
  std::shared_ptr<ParaBackend> backend = self->_backend;
  co_await backend->init();
  if (!*alive) co_return;
  // A reset during the load leaves this backend to nobody.
  if (backend != self->_backend) co_return;
  self->_initializing = false;
  self->_alignment = backend->alignment();
  self->_value.text = backend->text();
}

ui::Future<void> Para::onStartEdit() {
  // Set before the engine answers, because applyTextEditingDeltaNow ignores text while it is false
  // and typing may begin at once.
  _editing = true;
  _focusNode.setCanRequestFocus(true);
  _focusNode.requestFocus();
  ui::Json request = paraMessage("/StartEdit");
  NativeMessage reply = co_await postMessage(std::move(request));
  (void)reply;
}

ui::Future<void> Para::onEndEdit() { return endEdit(this, _alive); }

ui::Future<void> Para::endEdit(Para* self, std::shared_ptr<bool> alive) {
  // Lowered before the wait, so that input arriving while the queue drains no longer changes the
  // text.
  self->_editing = false;
  // Whether the block is empty is read only after every queued edit has been answered: a slow
  // engine must not make a freshly typed block look empty.
  co_await self->_backend->waitUntilIdle();
  if (!*alive) co_return;
  ParaBackend& backend = *self->_backend;
  PDFElement& element = self->element;
  if (backend.inited()) {
    self->_focusNode.setCanRequestFocus(false);
    ++self->_endEditCount;
    // A newly inserted block that is still empty at its first end of editing is removed without an
    // undo entry. An empty block in any other case stays in the document and is only disabled.
    if (self->_endEditCount == 1 && element.inserted && backend.text().empty()) {
      co_await element.deleteNoUndo();
      if (!*alive) co_return;
    } else if (backend.text().empty()) {
      self->disabled = true;
      Logger::warn("==========================> DISABLE: " + element.toString());
    }
  } else {
    reportError("It should be inited when editing, something wrong!");
  }
  // A deleted element gets no /EndEdit, neither after the removal above nor when it was deleted
  // elsewhere.
  if (element.deleted) co_return;
  ui::Json request = paraMessage("/EndEdit");
  NativeMessage reply = co_await self->postMessage(std::move(request));
  if (!*alive) co_return;
  // An entry is filed only when the engine reports a step of its own; an extra one would make a
  // later undo take back a different engine step.
  if (!paraReplySucceeded(reply)) {
    Logger::warn("[para] /EndEdit 失败,不登记撤销: " + reply.toString());
  } else if (reply["generatedNewUndo"].boolOr(false)) {
    self->pushUndoAction("EndEdit");
  }
}

ui::Future<void> Para::startResize() {
  // Copied into the coroutine, since the Para may be gone when the reply arrives.
  std::shared_ptr<bool> alive = _alive;
  ui::Json request = paraMessage("/StartResize");
  NativeMessage reply = co_await postMessage(std::move(request));
  if (*alive && !paraReplySucceeded(reply)) Logger::warn("[para] /StartResize 失败: " + reply.toString());
}

ui::Future<void> Para::endResize() { return resizeEnd(this, _alive); }

ui::Future<void> Para::resizeEnd(Para* self, std::shared_ptr<bool> alive) {
  ui::Json request = paraMessage("/EndResize");
  NativeMessage reply = co_await self->postMessage(std::move(request));
  if (!*alive) co_return;
  if (!paraReplySucceeded(reply)) {
    Logger::warn("[para] /EndResize 失败,不登记撤销: " + reply.toString());
    co_return;
  }
  // The engine's rect is taken over only together with a new undo step.
  if (reply["generatedNewUndo"].boolOr(false)) {
    self->pushUndoAction("EndResize");
    self->applyReplyProps(reply);
  }
}

// Reads the block's rect from data.props.rect. A failed reply is passed over silently, while a
// successful one without exactly four numbers is reported and leaves the rect unchanged.
void Para::applyReplyProps(const NativeMessage& reply) {
  if (!paraReplySucceeded(reply)) return;
  const ui::Json& rect = reply["data"]["props"]["rect"];
  bool readable = rect.isArray() && rect.size() == 4;
  for (std::size_t i = 0; readable && i < 4; ++i) readable = rect[i].isNumber();
  if (!readable) {
    reportError("[para] no rect in the reply: " + reply.toString());
    return;
  }
  element.onNativeRectUpdated(JSONRect::fromJSON(rect));
}

// --- Undo ---

void Para::pushUndoAction(const std::string& label) { pushUndoEntry("Para/" + label); }

void Para::pushUndoEntry(const std::string& label) {
  // The undo stack can outlive this Para. The weak pointer does not prolong the flag's life, and
  // an entry whose owner is gone finishes without doing anything.
  std::weak_ptr<bool> weak = _alive;
  undoManager().push(label, [this, weak](const std::string& entry) -> ui::Future<void> {
    std::shared_ptr<bool> alive = weak.lock();
    if (!alive || !*alive) return ui::Future<void>::value();
    return undo(this, alive, entry);
  });
}

ui::Future<void> Para::undo(Para* self, std::shared_ptr<bool> alive, std::string label) {
  // Read before the first wait, as the manager's state may have changed by the time the engine
  // answers.
  const bool redo = self->undoManager().isRedoing();
  self->disabled = false;
  // The text is not rolled back locally: the fresh backend starts without text and is filled from
  // the engine after its step.
  std::shared_ptr<ParaBackend> old = self->reset();
  // Edits still queued on the old backend reach the engine before the undo does, never after it.
  if (old) co_await old->waitUntilIdle();
  if (!*alive) co_return;
  ui::Json request = paraMessage(redo ? "/Redo" : "/Undo");
  NativeMessage reply = co_await self->postMessage(std::move(request));
  if (!*alive) co_return;
  // Filed on the redo stack during an undo, on the undo stack during a redo.
  self->pushUndoEntry(label);
  // Only a block being edited needs its text and caret back now; otherwise the new backend stays
  // unloaded until init is called. The selection is set after the load, as its offsets refer to
  // the reloaded text.
  if (self->_editing) {
    co_await load(self, alive);
    if (!*alive) co_return;
    const ui::Json& selection = reply["data"]["para"]["selection"];
    if (paraReplySucceeded(reply) && selection.isObject() && !selection.empty()) {
      self->_value.selection = ui::TextSelection{static_cast<int>(selection["start"].intOr(0)),
                                                 static_cast<int>(selection["end"].intOr(0))};
      if (self->imeHook) self->imeHook();
      self->notifyListeners();
    }
  }
  // Comes last and also without editing, because the step may have changed the block's size.
  self->applyReplyProps(reply);
}

// --- Editing ---

void Para::updateWithTextEditingDelta(const ui::TextEditingDelta& delta, TextEditingDeltaSource source) {
  ui::TextEditingDelta effective = delta;
  const bool heldCaret = source == TextEditingDeltaSource::ime && delta.kind == ui::TextEditingDelta::Kind::insertion;
  // The caret stays until the engine has laid the new glyphs out.
  if (heldCaret) {
    // Typing "d" at the end of "abc" makes the text "abcd" at once with the caret still at 3; the
    // callback queued below then moves it to 4.
    effective = ui::TextEditingDelta::insertion(delta.oldText, delta.insertionOffset, delta.text, _value.selection,
                                                _value.composing);
  }
  std::optional<PDFTextStyle> caretStyle;
  // Only a style picked at the bare caret travels with the text; one read from the engine is not
  // sent again.
  if (_currentStyle && _currentStyle->local) caretStyle = _currentStyle;
  update(ParaLocalDeltaText::fromPlatform(effective, source, std::move(caretStyle)));
  if (!heldCaret) return;
  // An undo in the meantime replaces the text, and the remembered caret would then point into text
  // that is gone.
  const int generation = _backendGeneration;
  std::weak_ptr<bool> weak = _alive;
  _backend->call(
      [this, weak, generation, delta, source] {
        std::shared_ptr<bool> alive = weak.lock();
        if (!alive || !*alive || generation != _backendGeneration) return;
        // This delta is no insertion, so the call does not hold the caret a second time.
        updateWithTextEditingDelta(ui::TextEditingDelta::nonText(delta.oldText, delta.selection, delta.composing), source);
      },
      "caret after insertion");
}

// Goes in as an action and not as input from the IME, so that a changed selection is passed on to
// imeHook.
void Para::setSelection(ui::TextSelection selection) {
  updateWithTextEditingDelta(ui::TextEditingDelta::nonText(_value.text, selection, _value.composing),
                             TextEditingDeltaSource::action);
}

// Order matters: local state first, then the undo entry, then the backend queue. If the local step
// throws, neither an entry nor an engine edit is made.
void Para::update(const ParaLocalDelta& delta) {
  const auto* text = std::get_if<ParaLocalDeltaText>(&delta);
  if (!text && _backend->inited() && _backend->text().empty()) {
    // Checked before the local alignment changes, so the two sides keep agreeing.
    Logger::warn(std::string("[para] 空段落上的 ") + paraDeltaKindName(delta) + ",不发给引擎");
    return;
  }
  try {
    if (text) {
      applyTextEditingDeltaNow(*text);
    } else if (const auto* alignment = std::get_if<ParaLocalDeltaAlignment>(&delta)) {
      _alignment = alignment->alignment;
    }
    // Moving the selection changes nothing in the document, so it needs no undo entry and is not
    // sent.
    if (!text || text->type != ParaLocalDeltaTextType::select) {
      pushUndoAction(text ? std::string("ParaLocalDeltaTextType.") + paraDeltaTextTypeName(text->type)
                          : std::string(paraDeltaKindName(delta)));
      _backend->push(delta);
    }
  } catch (...) {
    // The exception stops here, and the hook runs as it does after other changes the input method
    // did not make itself.
    Logger::captureException(std::current_exception(), StackTrace::current());
    if (imeHook) imeHook();
  }
  notifyListeners();
}

void Para::applyTextEditingDeltaNow(const ParaLocalDeltaText& delta) {
  if (!_editing) return;
  using Type = ParaLocalDeltaTextType;
  const int n = static_cast<int>(_value.text.size());
  // A negative end on a replacement means up to the end of the text: with 8 code units, 0..-1
  // covers 0..8.
  const int end = delta.type == Type::replace && delta.end < 0 ? n : delta.end;
  std::u16string newText = _value.text;
  bool clamped = false;
  if (delta.type != Type::select) {
    // Offsets count UTF-16 code units. With 5 of them, 4..9 is cut to 4..5, and 7..9 becomes 5..5,
    // which inserts at the end.
    const int s = std::clamp(delta.start, 0, n), e = std::clamp(end, s, n);
    if (s != delta.start || e != end) {
      clamped = true;
      Logger::warn("[para] 文本增量越界,已钳制: " + std::to_string(delta.start) + ".." + std::to_string(end) + " -> " +
                   std::to_string(s) + ".." + std::to_string(e) + " (text: " + std::to_string(n) +
                   ", backend: " + std::to_string(_backend->glyphs().size()) +
                   ", delta: " + paraDeltaTextTypeName(delta.type) + ", source: " + sourceName(delta.source) + ")");
    }
    newText.replace(s, e - s, delta.text);
  }
  const int length = static_cast<int>(newText.size());
  // Measured against the new length, since a caret after an insertion may lie beyond the old end.
  const ui::TextSelection selection = clampSelection(delta.selection, length);
  const ui::TextRange composing = clampRange(delta.composing, length);
  clamped = clamped || selection != delta.selection || composing != delta.composing;
  ui::TextEditingValue next{std::move(newText), selection, composing};
  // Leaving here spares the hook and the style refresh, so an echo of the present state does not
  // travel back to the input method.
  if (next == _value) {
    Logger::warn("Not Changed, " + paraDeltaToString(delta));
    return;
  }
  _value = std::move(next);
  // The input method already knows its own change. It has to be told when the change came from
  // elsewhere or when clamping altered what it asked for.
  if ((delta.source != TextEditingDeltaSource::ime || clamped) && imeHook) imeHook();
  scheduleStyleRefresh();
}

// The position after the last code unit counts as inside: with 5 units, 5 passes and 6 does not.
bool Para::isSelectionWithinTextBounds(ui::TextSelection selection) const {
  const int n = static_cast<int>(_value.text.size());
  return selection.start() <= n && selection.end() <= n;
}

// A negative position reads the first unit; the end of the text and an empty text give nothing.
std::optional<char16_t> Para::codeUnitAt(int position) const {
  position = std::max(position, 0);
  if (position >= static_cast<int>(_value.text.size())) return std::nullopt;
  return _value.text[position];
}

// While edits are queued, the backend may hold fewer glyphs than the local text: offset 12 with 10
// glyphs gives 10.
int Para::getBackendSafeTextOffset(int offset) const {
  return std::clamp(offset, 0, static_cast<int>(_backend->glyphs().size()));
}

// --- Styles and alignment ---

void Para::scheduleStyleRefresh() {
  std::weak_ptr<bool> weak = _alive;
  // The zero timer moves the refresh out of the current call, so it sees the finished state. Calls
  // in quick succession each schedule one, and refreshStyles keeps only the newest result.
  ui::EventLoop::require().addTimer(ui::Duration{0}, [this, weak] {
    std::shared_ptr<bool> alive = weak.lock();
    if (alive && *alive) ui::unawaited(refreshStyles(this, alive));
  });
}

ui::Future<void> Para::refreshStyles(Para* self, std::shared_ptr<bool> alive) {
  // Taken before the first wait, so a refresh started later makes this one outdated.
  const int generation = ++self->_styleGeneration;
  std::vector<std::int64_t> indexes = co_await selectedStyleIndexes(self, alive);
  if (!*alive) co_return;
  std::vector<PDFTextStyle> styles;
  for (std::int64_t index : indexes) {
    StyleManager* manager = self->editor().styleManager();
    if (!manager) break;
    std::optional<PDFTextStyle> style = co_await manager->ensureLoaded(index);
    if (!*alive) co_return;
    if (style) styles.push_back(std::move(*style));
  }
  // A later refresh has the newer picture.
  if (generation != self->_styleGeneration) co_return;
  // Both sizes are checked: of two styles in the selection one may fail to load, and the remaining
  // one must not pass for the style of the whole. This also replaces a style picked at the caret.
  self->_currentStyle = indexes.size() == 1 && styles.size() == 1 ? std::optional(styles.front()) : std::nullopt;
  self->_selectedStyles = std::move(styles);
  self->notifyListeners();
}

ui::Future<std::vector<std::int64_t>> Para::selectedStyleIndexes(Para* self, std::shared_ptr<bool> alive) {
  std::shared_ptr<ParaBackend> backend = self->_backend;
  // Before the text is loaded, the beginning style stands for the whole block.
  if (!backend->inited()) co_return std::vector<std::int64_t>{backend->beginningStyle()};
  // Read where the glyphs stand once every queued edit is applied, without copying them: a copy of
  // a long block's glyphs on every key would cost more than the rest of the refresh.
  ui::Completer<std::vector<std::int64_t>> done;
  std::weak_ptr<bool> weak = alive;
  // A raw pointer, so that the queued callback does not own the backend it is queued on; the
  // coroutine's own `backend` keeps it alive until the answer is there.
  ParaBackend* reader = backend.get();
  backend->call(
      [self, weak, reader, done] {
        std::shared_ptr<bool> still = weak.lock();
        // Completed even when the Para is gone, as the coroutine would otherwise wait forever.
        done.complete(still && *still ? self->styleIndexesOf(reader->glyphs(), reader->beginningStyle())
                                      : std::vector<std::int64_t>{});
      },
      "chars");
  std::vector<std::int64_t> indexes = co_await done.future();
  co_return indexes;
}

std::vector<std::int64_t> Para::styleIndexesOf(const std::vector<ParaChar>& chars, int beginningStyle) const {
  if (chars.empty()) return {beginningStyle};
  const int count = static_cast<int>(chars.size());
  // Lists each style once, in the order of first appearance over the half-open span from..to.
  auto distinct = [&](int from, int to) {
    std::vector<std::int64_t> out;
    for (int i = from; i < to; ++i) {
      if (std::find(out.begin(), out.end(), chars[i].style) == out.end()) out.push_back(chars[i].style);
    }
    return out;
  };
  const ui::TextSelection selection = _value.selection;
  // Outside editing the selection has no meaning, so the styles of the whole block are listed.
  if (!_editing) return distinct(0, count);
  if (selection.isCollapsed()) {
    // The caret takes the style of the glyph before it: offset 3 reads glyph 2, while offset 0 has
    // none before it and reads glyph 0.
    int i = selection.baseOffset > 0 ? selection.baseOffset - 1 : selection.baseOffset;
    if (i < 0 || i >= count) {
      Logger::warn("[para] 光标越过引擎字符表,已钳制: offset " + std::to_string(i) + ", chars " + std::to_string(count) +
                   ", text " + std::to_string(_value.text.size()));
      i = std::clamp(i, 0, count - 1);
    }
    return {chars[i].style};
  }
  // At least one glyph is always covered, even if the local text runs ahead: selection 8..10 with
  // 6 glyphs gives i = 5 and j = 6.
  const int i = std::clamp(selection.start(), 0, count - 1);
  const int j = std::clamp(selection.end(), i + 1, count);
  return distinct(i, j);
}

// A style picked at the caret goes first, since it is what the next insertion will get.
std::vector<PDFTextStyle> Para::selectedStyles() const {
  if (_currentStyle && _currentStyle->local) return {*_currentStyle};
  return _selectedStyles;
}

// An unset argument leaves that property alone. The call ends in one of two ways: at a bare caret
// the style is only remembered, otherwise it becomes a delta for the selected text or the whole
// block.
void Para::updateSelectionStyle(FacePtr face, std::optional<double> fontSize, std::optional<ui::Color> color,
                                std::optional<std::map<std::string, std::string>> fontMap) {
  const int base = _value.selection.baseOffset, extent = _value.selection.extentOffset;
  if (base < 0 || extent < 0) {
    Logger::warn("selection is invalid! start: " + std::to_string(base) + ", end: " + std::to_string(extent) + "\n" +
                 StackTrace::current().toShortString());
    return;
  }
  if (_editing && base == extent) {
    // A font map translates faces of existing text, and a bare caret covers none.
    if (fontMap) return;
    // Nothing is sent: the style rides on the next insertion.
    const PDFTextStyle* current = _currentStyle ? &*_currentStyle : nullptr;
    PDFTextStyle style;
    // Each value falls back from the argument to the current style and then to a default. With a
    // red style of size 12, asking for size 18 keeps the face and the red.
    style.face = face ? face : current ? current->face : faceManager().defaultFace();
    style.fontSize = fontSize ? *fontSize : current ? current->fontSize : kCaretFontSize;
    style.color = color ? *color : current ? current->color : kCaretColor;
    // Marks the style for updateWithTextEditingDelta, which attaches only local styles to an
    // insertion.
    style.local = true;
    _currentStyle = std::move(style);
    notifyListeners();
    return;
  }
  ParaLocalDeltaStyle delta;
  // A backward selection from 7 to 3 is sent as 3..7. Outside editing, 0..-1 stands for the whole
  // block.
  delta.start = _editing ? std::min(base, extent) : 0;
  delta.end = _editing ? std::max(base, extent) : -1;
  delta.face = std::move(face);
  delta.fontSize = fontSize;
  delta.color = color;
  delta.fontMap = std::move(fontMap);
  update(delta);
}

void Para::setFontFamily(const std::string& faceName) {
  updateSelectionStyle(faceManager().findFace(faceName), std::nullopt, std::nullopt);
}

void Para::setFaceTrait(const FaceTrait& trait, bool on) {
  const std::vector<PDFTextStyle> styles = selectedStyles();
  std::vector<FacePtr> faces;
  for (const PDFTextStyle& style : styles) faces.push_back(style.face);
  std::map<std::string, std::string> map = trait.remap(faces, on);
  if (map.empty()) return;
  // Faces are compared by name, so one face in two sizes or colors still counts as one. A style
  // without a face rules that out.
  const bool oneFace = std::all_of(styles.begin(), styles.end(), [&](const PDFTextStyle& s) {
    return s.face && styles.front().face && s.face->name == styles.front().face->name;
  });
  // A single face takes the plain path, which also works at a bare caret, where a map is ignored.
  // With several faces the map goes along, so each can turn into its own counterpart.
  if (oneFace) {
    updateSelectionStyle(faceManager().findFace(map.begin()->second), std::nullopt, std::nullopt);
  } else {
    updateSelectionStyle(nullptr, std::nullopt, std::nullopt, std::move(map));
  }
}

// Any text other than "center" and "right", an empty one included, reads as start.
ui::TextAlign Para::align() const {
  if (_alignment == "center") return ui::TextAlign::center;
  if (_alignment == "right") return ui::TextAlign::end;
  return ui::TextAlign::start;
}

// Values other than these three are ignored. The change goes through update and is dropped there
// for a loaded block without text.
void Para::setAlign(ui::TextAlign align) {
  switch (align) {
    case ui::TextAlign::start: setAlignment("left"); break;
    case ui::TextAlign::center: setAlignment("center"); break;
    case ui::TextAlign::end: setAlignment("right"); break;
    default: break;
  }
}

void Para::setAlignment(const std::string& alignment) { update(ParaLocalDeltaAlignment{alignment}); }

// The face is resolved first because the style is built from it, and the style before the props
// because they carry only its index. Without a style manager the index stays -1.
ui::Future<ui::Json> getDefaultPropsForNewPara(Editor& editor, const AttributeSet& attributes) {
  const TextAttribute text = TextAttribute::fromJson(attributes.getValue(Attribute::text));
  const ui::Json color = attributes.getValue(Attribute::color);
  // A color value that is no integer falls back to 0xFF000000.
  const ui::Color fill(static_cast<std::uint32_t>(color.isInt() ? color.asInt() : 0xFF000000));
  std::string faceName = text.face;
  FacePtr face = co_await faceManager().findFaceAsync(std::move(faceName));
  std::int64_t index = -1;
  if (StyleManager* styles = editor.styleManager()) {
    PDFTextStyle style{face, text.fontSize, fill, false};
    index = co_await styles->ensure(std::move(style));
  }
  ui::Json props = ui::Json::object();
  props.set("beginningStyle", index);
  props.set("alignment", std::string(textAlignName(text.align)));
  co_return props;
}

}  // namespace vellora
