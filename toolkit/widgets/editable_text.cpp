/*
 * Runs an editable field whose value lives in a controller, with changes arriving from keys,
 * intents, the mouse, the clipboard and the input method. User edits pass through userUpdate,
 * which applies the field's limits, records history and reports onChanged; undo and redo go
 * through restore instead. The controller's notification then rebuilds the field, restarts the
 * caret and sends the value to the input method unless it already knows it. Focus decides when the
 * connection and the blink timer run.
 */
#include "toolkit/widgets/editable_text.h"

#include <algorithm>
#include <cmath>

#include "toolkit/base/errors.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/services/characters.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/introspection.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/render_object_widget.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_editing_intents.h"
#include "toolkit/widgets/text_history.h"

namespace ui {

void TextEditingController::setValue(TextEditingValue value) {
  // Clamping comes before the comparison, so a value that becomes equal to the current one once
  // clamped notifies nobody.
  value = value.clamped();
  if (value == _value) return;
  _value = std::move(value);
  notifyListeners();
}

void TextEditingController::setSelection(TextSelection selection) {
  TextEditingValue v = _value;
  v.selection = selection;
  setValue(std::move(v));
}

namespace {

using namespace std::chrono_literals;

constexpr Duration kMultiClickTime = 500ms;
// The farthest a press may land from the previous one and still count as a repeated click. Half of
// it, 4, is the distance beyond which a move counts as a drag.
constexpr double kMultiClickSlop = 8;

struct EditableRenderProps {
  EditableConfig config;
  Key key;
};

class EditableRenderWidget final : public RenderWidget<RenderEditable, EditableRenderProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderEditable& r, BuildContext&) const override { r.setConfig(props.config); }
};

bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

// What the mouse is doing: the click count of the press and what it selected first.
struct MouseSelection {
  // 0 before the first press, then cycling through 1, 2 and 3.
  int clicks = 0;
  Duration lastDown{-1s};
  Offset lastPosition;
  bool pressed = false;
  bool dragged = false;
  TextRange anchor;  // the word or line a double or triple click selected
};

class EditableTextState : public State<EditableTextWidget>, public TextInputClient, public HasPlainText {
  // Made only when the owner passes no controller, and kept from then on, so a field that later
  // goes back to its own controller finds its earlier text there.
  std::unique_ptr<TextEditingController> _ownController;
  std::unique_ptr<FocusNode> _ownFocus;
  TextEditingController* _controller = nullptr;
  FocusNode* _focus = nullptr;
  std::unique_ptr<TextInputConnection> _connection;
  std::optional<TextEditingValue> _lastRemote;  // what the input method knows
  // The numbers last sent by sendGeometry, kept to skip repeats. Each new connection clears them
  // so that it gets a first report.
  Json _lastGeometry;
  TextHistory _history;
  ActionMap _actions;
  ShortcutMap _shortcuts = textEditingShortcuts();
  GlobalKey _editableKey;
  MouseSelection _mouse;
  bool _cursorOn = false;
  bool _editing = false;  // the change under way is the user's
  TimerId _blink = 0;
  EventLoop* _blinkLoop = nullptr;  // where the blink timer runs
  // The focus state followFocus last acted on, so a notification from the node that leaves the
  // focus as it was does nothing.
  bool _hadFocus = false;

  // ---- lifecycle ----

  void initState() override {
    // The controller and the node must be bound first, since the history and followFocus below
    // read them.
    bindController();
    bindFocus();
    _history.reset(_controller->value());
    // Made once: the handlers read the widget and the controller when they run, so later
    // properties apply without making them again.
    _actions = makeActions();
    // A field shown anew for a node that already has the focus (its view was rebuilt under a new
    // key) takes the keyboard as if the focus had just come.
    followFocus();
  }

  void didUpdateWidget(const EditableTextWidget& old) override {
    if (old.props.controller != widget().props.controller) {
      // _controller still points at the old controller here, which must be alive for its listener
      // to be removed. Binding first would overwrite that pointer and leave the old listener
      // attached.
      unbindController();
      bindController();
      _history.reset(_controller->value());
    }
    if (old.props.focusNode != widget().props.focusNode) {
      unbindFocus();
      bindFocus();
      followFocus();
    }
    if (!editable() && _connection) closeConnection();
    if (!widget().props.enabled && _focus->hasFocus()) _focus->unfocus();
  }

  // The timer, the connection and both listeners refer to this state. The controller and the node
  // may belong to the owner and outlive it, so all four ties are cut here.
  void dispose() override {
    stopBlink();
    closeConnection();
    unbindController();
    unbindFocus();
  }

  void bindController() {
    if (!widget().props.controller && !_ownController) _ownController = std::make_unique<TextEditingController>();
    _controller = widget().props.controller ? widget().props.controller : _ownController.get();
    // The state's own address identifies the listener, which is how unbindController finds it
    // again.
    _controller->addListener(this, [this] { controllerChanged(); });
  }
  void unbindController() { _controller->removeListener(this); }

  void bindFocus() {
    if (!widget().props.focusNode && !_ownFocus) _ownFocus = std::make_unique<FocusNode>(FocusNode::Options{.debugLabel = "EditableText"});
    _focus = widget().props.focusNode ? widget().props.focusNode : _ownFocus.get();
    _focus->addListener(this, [this] { focusChanged(); });
  }
  void unbindFocus() { _focus->removeListener(this); }

  bool editable() const { return widget().props.enabled && !widget().props.readOnly; }
  bool multiline() const { return widget().props.maxLines != 1; }
  const TextEditingValue& value() const { return _controller->value(); }
  // Null while no editable is mounted under the key, so callers check it before use.
  RenderEditable* render() const { return dynamic_cast<RenderEditable*>(_editableKey.renderBox()); }

  void controllerChanged() {
    if (!mounted()) return;
    // The owner replaced the text: there is nothing to undo back to.
    if (!_editing && value().text != _history.current().text) _history.reset(value());
    // The value is kept in the controller, so there is nothing to assign; this only asks for a
    // rebuild.
    setState({});
    // Starting the blink over keeps the caret visible for a full interval after each change, so it
    // does not vanish while typing.
    resetBlink();
    syncRemote();
  }

  void focusChanged() {
    if (mounted() && followFocus()) setState({});
  }

  // Opens the input method's connection when the node has the focus and closes it when it lost
  // it; false when nothing changed.
  bool followFocus() {
    const bool focused = _focus->hasFocus();
    if (focused == _hadFocus) return false;
    _hadFocus = focused;
    if (focused) {
      openConnection();
      resetBlink();
    } else {
      // The connection goes first, so that the change commitComposing makes to the value is not
      // sent through it.
      closeConnection();
      stopBlink();
      commitComposing();
    }
    return true;
  }

  // Whatever was being composed stays as typed.
  void commitComposing() {
    if (!value().composing.isValid()) return;
    TextEditingValue v = value();
    v.composing = {};
    _controller->setValue(v);
  }

  // ---- the input method ----

  TextInputConfiguration configuration() const {
    const auto& p = widget().props;
    // An explicit action wins; otherwise several lines give newline and a single line gives done.
    // onKey uses the same choice for Enter on one line.
    return {.inputType = multiline() ? TextInputType::multiline : TextInputType::text,
            .obscureText = p.obscureText,
            .inputAction = p.textInputAction.value_or(multiline() ? TextInputAction::newline : TextInputAction::done)};
  }

  void openConnection() {
    // A read-only field can hold the focus, but it gets no connection to the input method.
    if (!editable() || (_connection && _connection->attached())) return;
    TextInput* input = TextInput::maybeOf();
    if (!input) return;
    _connection = input->attach(*this, configuration());
    // Forgetting what an earlier connection was told makes the syncRemote below send the whole
    // value to the new one.
    _lastRemote.reset();
    _lastGeometry = Json();
    syncRemote();
    _connection->show();
    scheduleGeometry();
  }

  void closeConnection() {
    _connection.reset();
    _lastRemote.reset();
  }

  void syncRemote() {
    if (!_connection || !_connection->attached()) return;
    // A value that came from the input method is already in _lastRemote, so it is not echoed. If
    // userUpdate changed it on the way, say from "a\nb" to "ab" on one line, the two differ and
    // the corrected value goes back.
    if (_lastRemote && *_lastRemote == value()) return;
    _lastRemote = value();
    _connection->setEditingState(value());
    scheduleGeometry();
  }

  // After the frame, the input method learns where the editable and its caret are.
  void scheduleGeometry() {
    // The callback holds only a weak handle, so it does not keep the state alive. It must test
    // that handle before calling mounted(), because the state may be gone when the frame ends.
    WidgetsBinding::of(context()).addPostFrameCallback([self = std::weak_ptr<StateBase>(keepAlive()), this](Duration) {
      if (self.expired() || !mounted()) return;
      sendGeometry();
    });
  }

  void sendGeometry() {
    RenderEditable* r = render();
    if (!r || !r->hasSize() || !_connection || !_connection->attached()) return;
    const Matrix4 transform = r->getTransformTo();
    const TextSelection s = value().selection;
    const Rect caret = r->getLocalRectForCaret(s.isValid() ? s.extentOffset : 0);
    const TextRange c = value().composing;
    // Without composed text the caret stands in for the composing area. Otherwise it is the
    // smallest rectangle around all the boxes, which covers both lines when the composed text
    // wraps.
    Rect composing = caret;
    if (c.isValid() && !c.isCollapsed()) {
      auto boxes = r->getBoxesForRange(c.start, c.end);
      if (!boxes.empty()) {
        composing = boxes.front();
        for (const Rect& b : boxes) composing = composing.expandToInclude(b);
      }
    }
    Json key = Json::array({r->size().width, r->size().height, transform(0, 3), transform(1, 3), caret.left, caret.top,
                            caret.height(), composing.left, composing.top, composing.width(), composing.height()});
    if (key == _lastGeometry) return;
    _lastGeometry = key;
    _connection->setEditableSizeAndTransform(r->size(), transform);
    _connection->setCaretRect(caret);
    _connection->setComposingRect(composing);
  }

  TextEditingValue currentTextEditingValue() const override { return value(); }

  // What the field shows: an obscured field's text stays hidden from introspection too.
  std::string plainText() const override {
    // The mask has one character for each UTF-16 unit, so a character stored as a surrogate pair
    // gives two.
    const std::u16string& text = value().text;
    return widget().props.obscureText ? toUtf8(std::u16string(text.size(), EditableConfig{}.obscuringCharacter))
                                      : toUtf8(text);
  }

  void updateEditingValue(const TextEditingValue& v) override {
    // This must be set before the update, because syncRemote runs inside it and compares the new
    // value with this one.
    _lastRemote = v;
    userUpdate(v, TextHistory::Kind::typing);
  }

  void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) override {
    // The deltas are applied to a copy, each on the result of the one before, so if one fails
    // halfway the controller still holds the text it had.
    TextEditingValue v = value();
    try {
      for (const auto& d : deltas) v = d.apply(v);
    } catch (const FormatException&) {
      _lastRemote.reset();  // out of step: tell the input method what the text is
      syncRemote();
      return;
    }
    _lastRemote = v;
    userUpdate(v, TextHistory::Kind::typing);
  }

  void performAction(TextInputAction action) override {
    // On a single-line field a newline action falls through and submits, as the other actions do.
    if (action == TextInputAction::newline && multiline()) {
      insertText(u"\n", TextHistory::Kind::typing);
      return;
    }
    if (widget().props.onSubmitted) widget().props.onSubmitted(_controller->text());
  }

  void connectionClosed() override {
    // The focus stays where it is; only the connection and the composing range end.
    closeConnection();
    commitComposing();
  }

  // ---- editing ----

  // A change the user made: one line stays one line, the history records it, onChanged hears it.
  void userUpdate(TextEditingValue next, TextHistory::Kind kind) {
    if (!widget().props.enabled) return;
    // Changes of selection still pass on a read-only field, so that its text can be selected and
    // copied.
    if (widget().props.readOnly && next.text != value().text) return;
    // Stripping needs offsets that match the text as it arrived, so it comes before clamping,
    // which then fits them to the shorter text.
    if (!multiline()) stripLineBreaks(next);
    next = next.clamped();
    const bool textChanged = next.text != value().text;
    setValueAsUser(next);
    // Listeners run while the value is set and may take this field out of the tree.
    if (!mounted()) return;
    if (textChanged) {
      // Text still being composed is no undo step of its own; a change is recorded only when it
      // leaves no composing range.
      if (!value().composing.isValid()) _history.record(value(), kind, EventLoop::require().now());
      if (widget().props.onChanged) widget().props.onChanged(_controller->text());
    } else {
      _history.updateSelection(value());
    }
  }

  // setValue notifies before it returns, so controllerChanged sees the flag and does not take the
  // new text for the owner's and reset the history.
  void setValueAsUser(const TextEditingValue& v) {
    _editing = true;
    _controller->setValue(v);
    _editing = false;
  }

  // Removes the line breaks and moves the selection and composing offsets back by the number of
  // breaks before them. In "a\nb\nc" a caret at 4, before the c, has two breaks ahead of it and
  // lands at 2 in "abc".
  static void stripLineBreaks(TextEditingValue& v) {
    std::u16string out;
    // The extra entry is for an offset equal to the length, the position after the last character.
    std::vector<int> removedBefore(v.text.size() + 1, 0);
    int removed = 0;
    for (std::size_t i = 0; i < v.text.size(); ++i) {
      removedBefore[i] = removed;
      if (isLineBreak(v.text[i])) {
        ++removed;
      } else {
        out += v.text[i];
      }
    }
    removedBefore[v.text.size()] = removed;
    if (removed == 0) return;
    // A negative offset marks a missing range and stays as it is. One beyond the end is reduced by
    // the full count.
    auto at = [&](int offset) { return offset < 0 ? offset : offset - removedBefore[std::min<std::size_t>(offset, v.text.size())]; };
    v.selection = {at(v.selection.baseOffset), at(v.selection.extentOffset)};
    v.composing = {at(v.composing.start), at(v.composing.end)};
    v.text = std::move(out);
  }

  TextSelection selectionOrEnd() const {
    const TextSelection s = value().selection;
    // A field that never had a caret is edited at the end of its text.
    return s.isValid() ? s : TextSelection::collapsed(static_cast<int>(value().text.size()));
  }

  void insertText(const std::u16string& text, TextHistory::Kind kind) {
    if (!editable()) return;
    // The whole selected range is replaced, so typing or pasting over a selection removes it.
    userUpdate(value().replaced(selectionOrEnd().range(), text), kind);
  }

  void deleteRange(TextRange range) {
    // An empty range, as when there is nothing on that side of the caret, ends here without a
    // history entry or a call to onChanged.
    if (!editable() || range.isCollapsed()) return;
    userUpdate(value().replaced(range, u""), TextHistory::Kind::deletion);
  }

  void setSelection(TextSelection s) {
    TextEditingValue v = value();
    v.selection = s;
    // The text is the same, so userUpdate only updates the selection in the history and the kind
    // passed here goes unused.
    userUpdate(v, TextHistory::Kind::other);
  }

  // Moves the caret (collapse) or the selection's extent to `target`.
  void moveTo(int target, bool collapse) {
    const TextSelection s = selectionOrEnd();
    setSelection(collapse ? TextSelection::collapsed(target) : s.extendTo(target));
  }

  // A password shows no words: word-wise moves go to its ends, a double click takes all of it.
  int wordEdge(int offset, bool forward) const {
    if (widget().props.obscureText) return forward ? static_cast<int>(value().text.size()) : 0;
    return forward ? nextWordEnd(value().text, offset) : previousWordStart(value().text, offset);
  }
  std::pair<int, int> wordAt(int offset) const {
    if (widget().props.obscureText) return {0, static_cast<int>(value().text.size())};
    return wordBoundaryAt(value().text, offset);
  }

  int lineEdge(int offset, bool forward) const {
    // The lines of the render object come first; the line breaks in the text are used only when
    // there is none.
    if (RenderEditable* r = render()) {
      auto [start, end] = r->lineAt(offset);
      return forward ? end : start;
    }
    auto [start, end] = lineBoundaryAt(value().text, offset);
    return forward ? end : start;
  }

  // ---- intents ----

  template <class T>
  void on(ActionMap& map, std::function<void(const T&)> fn) {
    map.emplace(actionFor<T>(std::make_shared<CallbackAction<T>>([fn](const T& i) {
      fn(i);
      return std::any();
    })));
  }

  ActionMap makeActions() {
    ActionMap map;
    on<ExtendSelectionByCharacterIntent>(map, [this](const auto& i) {
      const TextSelection s = selectionOrEnd();
      // With text selected, a plain move only drops the selection at the edge it points to: from 2
      // to 5, forward gives 5 and backward gives 2.
      if (i.collapse && !s.isCollapsed()) return moveTo(i.forward ? s.end() : s.start(), true);
      const std::u16string& text = value().text;
      moveTo(i.forward ? nextCharacterBoundary(text, s.extentOffset) : previousCharacterBoundary(text, s.extentOffset),
             i.collapse);
    });
    on<ExtendSelectionToNextWordBoundaryIntent>(map, [this](const auto& i) {
      const int at = selectionOrEnd().extentOffset;
      moveTo(wordEdge(at, i.forward), i.collapse);
    });
    on<ExtendSelectionToLineBreakIntent>(map, [this](const auto& i) {
      moveTo(lineEdge(selectionOrEnd().extentOffset, i.forward), i.collapse);
    });
    on<ExtendSelectionToDocumentBoundaryIntent>(map, [this](const auto& i) {
      moveTo(i.forward ? static_cast<int>(value().text.size()) : 0, i.collapse);
    });
    on<ExtendSelectionVerticallyToAdjacentLineIntent>(map, [this](const auto& i) {
      const int at = selectionOrEnd().extentOffset;
      std::optional<int> target;
      if (RenderEditable* r = render(); r && multiline()) target = r->positionOnAdjacentLine(at, i.forward);
      // Without a target, as on a single-line field, up goes to the start of the text and down to
      // its end.
      moveTo(target.value_or(i.forward ? static_cast<int>(value().text.size()) : 0), i.collapse);
    });
    on<DeleteCharacterIntent>(map, [this](const auto& i) {
      const TextSelection s = selectionOrEnd();
      if (!s.isCollapsed()) return deleteRange(s.range());
      const int at = s.extentOffset;
      // The range runs to a character boundary rather than one unit away, because one character
      // can take several UTF-16 units and half of one must not remain.
      deleteRange(i.forward ? TextRange{at, nextCharacterBoundary(value().text, at)}
                            : TextRange{previousCharacterBoundary(value().text, at), at});
    });
    on<DeleteToNextWordBoundaryIntent>(map, [this](const auto& i) {
      const TextSelection s = selectionOrEnd();
      if (!s.isCollapsed()) return deleteRange(s.range());
      const int at = s.extentOffset;
      deleteRange(i.forward ? TextRange{at, wordEdge(at, true)} : TextRange{wordEdge(at, false), at});
    });
    on<SelectAllTextIntent>(map, [this](const auto&) { setSelection({0, static_cast<int>(value().text.size())}); });
    on<CopySelectionTextIntent>(map, [this](const auto& i) { copy(i.cut); });
    on<PasteTextIntent>(map, [this](const auto&) { unawaited(paste()); });
    // Undo and redo are collected apart because only these two are wrapped as overridable; the
    // loop below then adds them to the rest.
    ActionMap overridable;
    on<UndoTextIntent>(overridable, [this](const auto&) { restore(_history.undo()); });
    on<RedoTextIntent>(overridable, [this](const auto&) { restore(_history.redo()); });
    for (auto& [type, action] : overridable) map[type] = std::make_shared<OverridableAction>(action, context());
    return map;
  }

  // Skips userUpdate on purpose: recording the restored value would add a new step to the history
  // being walked. An empty value, when there is no step to take, changes nothing.
  void restore(std::optional<TextEditingValue> v) {
    if (!v || !editable()) return;
    const bool textChanged = v->text != value().text;
    setValueAsUser(*v);
    if (mounted() && textChanged && widget().props.onChanged) widget().props.onChanged(_controller->text());
  }

  void copy(bool cut) {
    const TextSelection s = value().selection;
    // A password never leaves the field.
    if (!s.isValid() || s.isCollapsed() || widget().props.obscureText) return;
    if (Clipboard* clipboard = Clipboard::maybeOf()) clipboard->setText(toUtf8(s.range().textInside(value().text)));
    // On a read-only field deleteRange refuses, so a cut there only copies.
    if (cut) deleteRange(s.range());
  }

  Future<void> paste() {
    Clipboard* clipboard = Clipboard::maybeOf();
    if (!clipboard || !editable()) co_return;
    // Held in the coroutine across the wait, so the state still exists when mounted() is asked
    // afterwards. The text goes in at the selection of that later moment, not the one at the time
    // of the request.
    auto self = keepAlive();
    std::optional<std::string> text = co_await clipboard->getText();
    if (!mounted() || !text || text->empty()) co_return;
    insertText(toUtf16(*text), TextHistory::Kind::paste);
  }

  // ---- keys ----

  KeyEventResult onKey(const KeyEvent& event) {
    if (!event.isDownOrRepeat() || !widget().props.enabled) return KeyEventResult::ignored;
    auto* keyboard = HardwareKeyboard::maybeOf();
    const bool modified = keyboard && (keyboard->isControlPressed() || keyboard->isAltPressed() || keyboard->isMetaPressed());
    // With Control, Alt or Meta held the key goes straight to the shortcuts. Shift is not among
    // them, so Shift with Enter acts like Enter alone.
    if (!modified) {
      const auto key = event.logicalKey;
      if (key == LogicalKeyboardKey::enter || key == LogicalKeyboardKey::numpadEnter) {
        if (multiline()) {
          insertText(u"\n", TextHistory::Kind::typing);
        } else {
          performAction(configuration().inputAction);
        }
        return KeyEventResult::handled;
      }
      // Control characters and delete are not text. The cast matters where char is signed: "é"
      // begins with byte 0xC3, which would be negative there and fail the comparison with 0x20.
      if (event.character && !event.character->empty() && static_cast<unsigned char>((*event.character)[0]) >= 0x20 &&
          (*event.character)[0] != 0x7F) {
        if (!editable()) return KeyEventResult::ignored;
        insertText(toUtf16(*event.character), TextHistory::Kind::typing);
        return KeyEventResult::handled;
      }
    }
    return handleShortcut(_shortcuts, event, context());
  }

  // ---- the mouse ----

  void onPointerDown(const PointerEvent& event) {
    if (!(event.buttons & kPrimaryButton) || !widget().props.enabled) return;
    if (!_focus->hasFocus()) _focus->requestFocus();
    const bool near = (event.position - _mouse.lastPosition).distance() <= kMultiClickSlop;
    // Quick presses close together count 1, 2, 3 and then 1 again, since 3 % 3 + 1 is 1. A press
    // that is too late or too far away starts over at 1.
    _mouse.clicks = (near && event.timeStamp - _mouse.lastDown <= kMultiClickTime) ? _mouse.clicks % 3 + 1 : 1;
    _mouse.lastDown = event.timeStamp;
    _mouse.lastPosition = event.position;
    _mouse.pressed = true;
    _mouse.dragged = false;
    RenderEditable* r = render();
    if (!r) return;
    const int at = r->getPositionForPoint(event.localPosition).offset;
    auto* keyboard = HardwareKeyboard::maybeOf();
    if (_mouse.clicks == 1) {
      const bool extend = keyboard && keyboard->isShiftPressed() && value().selection.isValid();
      _mouse.anchor = TextRange::collapsed(at);
      setSelection(extend ? value().selection.extendTo(at) : TextSelection::collapsed(at));
      return;
    }
    // A triple click takes the line around the offset, or the whole text when the field has a
    // single line.
    auto [start, end] = _mouse.clicks == 2 ? wordAt(at)
                        : multiline()      ? lineBoundaryAt(value().text, at)
                                           : std::pair<int, int>{0, static_cast<int>(value().text.size())};
    _mouse.anchor = {start, end};
    setSelection({start, end});
  }

  void onPointerMove(const PointerEvent& event) {
    // Moves count only after a primary press that began on this field.
    if (!_mouse.pressed) return;
    RenderEditable* r = render();
    if (!r) return;
    // Once set this stays set until the next press, so returning to the starting point does not
    // turn a drag back into a click.
    _mouse.dragged = _mouse.dragged || (event.position - _mouse.lastPosition).distance() > kMultiClickSlop / 2;
    const int at = r->getPositionForPoint(event.localPosition).offset;
    const TextRange a = _mouse.anchor;
    if (_mouse.clicks == 1) return setSelection({a.start, at});
    // Dragging after a double or triple click extends by whole words or lines.
    auto [start, end] = _mouse.clicks == 2 ? wordAt(at) : lineBoundaryAt(value().text, at);
    // Going backwards, the base switches to the far end of the first word so that the word stays
    // selected. In "one two three" with "two" (4 to 7) as anchor, dragging into "one" selects from
    // 7 to 0, and dragging into "three" selects from 4 to 13.
    if (at < a.start) return setSelection({a.end, start});
    setSelection({a.start, std::max(end, a.end)});
  }

  void onPointerUp(const PointerEvent&) {
    if (!_mouse.pressed) return;
    _mouse.pressed = false;
    // The second and third clicks do not report a tap; the first click of the series did so on its
    // own release.
    if (_mouse.clicks == 1 && !_mouse.dragged && widget().props.onTap) widget().props.onTap();
  }

  // ---- the caret ----

  void resetBlink() {
    stopBlink();
    if (!_focus->hasFocus() || !widget().props.enabled) return;
    _cursorOn = true;
    const Duration interval = widget().props.cursorBlinkInterval;
    // An interval of zero or less gives a steady caret, with no timer.
    if (interval <= Duration{0}) return;
    // The loop is remembered because the timer must be cancelled on the one that runs it.
    _blinkLoop = &EventLoop::require();
    _blink = _blinkLoop->addTimer(
        interval,
        [this] {
          if (mounted()) setState([&] { _cursorOn = !_cursorOn; });
        },
        interval);
  }

  void stopBlink() {
    if (_blink && _blinkLoop) _blinkLoop->cancelTimer(_blink);
    _blink = 0;
    // No rebuild is requested here; callers that need one ask for it themselves.
    _cursorOn = false;
  }

  // ---- build ----

  WidgetRef build(BuildContext& context) override {
    const auto& p = widget().props;
    TextStyle style = DefaultTextStyle::of(context).merge(p.style);
    // A disabled field is drawn at half opacity, starting from black when the style has no colour.
    if (!p.enabled) style.color = style.color.value_or(Colors::black).scaleOpacity(0.5);
    // A rebuild may move the field or its caret, so the geometry is looked at again after the
    // frame; sendGeometry drops it if nothing changed.
    if (_mouse.pressed || _focus->hasFocus()) scheduleGeometry();
    // The caret shows only in the lit phase of the blink, with the focus, and not on a read-only
    // field, which still shows its selection.
    EditableConfig config{.value = value(),
                          .style = style,
                          .textAlign = p.textAlign,
                          .textDirection = p.textDirection ? *p.textDirection : Directionality::of(context),
                          .maxLines = p.maxLines,
                          .minLines = p.minLines,
                          .obscureText = p.obscureText,
                          .showCursor = _cursorOn && _focus->hasFocus() && !p.readOnly,
                          .showSelection = true,
                          .cursorColor = p.cursorColor,
                          .selectionColor = p.selectionColor,
                          .textScaleFactor = MediaQuery::textScaleFactorOf(context)};
    return Actions({.actions = _actions,
                    .child = Focus({.focusNode = _focus,
                                    .autofocus = p.autofocus && p.enabled,
                                    .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
                                    .canRequestFocus = p.enabled,
                                    .child = MouseRegion({.cursor = p.enabled ? SystemMouseCursors::text : MouseCursor::defer(),
                                                          .child = Listener({
                                                              .onPointerDown = [this](const PointerEvent& e) { onPointerDown(e); },
                                                              .onPointerMove = [this](const PointerEvent& e) { onPointerMove(e); },
                                                              .onPointerUp = [this](const PointerEvent& e) { onPointerUp(e); },
                                                              .behavior = HitTestBehavior::opaque,
                                                              .child = make<EditableRenderWidget>(EditableRenderProps{
                                                                  .config = std::move(config), .key = _editableKey}),
                                                          })})})});
  }
};

}  // namespace

std::unique_ptr<StateBase> EditableTextWidget::createState() const { return std::make_unique<EditableTextState>(); }

WidgetRef EditableText(EditableTextProps props) { return make<EditableTextWidget>(std::move(props)); }

}  // namespace ui
