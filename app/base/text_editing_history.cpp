/*
 * Records the states of a text field and puts them back on undo and redo. Changes of the
 * controller or of its additional values lead to _push(), which hands a snapshot to a throttle;
 * the snapshot enters the undo stack only when the throttle's timer fires. Undo and redo move the
 * stack's index, and _update() then restores the text through the owner's callback and the
 * additional values directly. Those writes can come back through the same listeners, which is
 * harmless to the redo states because a state equal to the current one is not pushed.
 */
#include "app/base/text_editing_history.h"

#include <optional>
#include <vector>

#include "toolkit/base/event_loop.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace vellora {

namespace {

using namespace std::chrono_literals;

struct EditingState {
  AdditionalTextEditingValue additionalValue;
  ui::TextEditingValue value;

  // The selection does not make a state of its own.
  bool operator==(const EditingState& other) const {
    // A change of the additional values alone does make a new state.
    return additionalValue == other.additionalValue && value.text == other.value.text;
  }
};

// A list of states and the index of the current one; entries after the index are those redo can
// reach. The index is -1 exactly while the list is empty and otherwise a valid position.
template <class T>
class UndoStack {
public:
  std::function<void(int index)> onDidPush;

  // The pointer leads into the vector, so it must not be kept across a push or clear.
  const T* currentValue() const { return _list.empty() ? nullptr : &_list[_index]; }
  T* currentValue() { return _list.empty() ? nullptr : &_list[_index]; }
  std::size_t length() const { return _list.size(); }

  void push(T value) {
    // The first state is the base that undo returns to, not an edit, so onDidPush is not called
    // for it.
    if (_list.empty()) {
      _index = 0;
      _list.push_back(std::move(value));
      return;
    }
    // Has to come before the cut below, or pushing the current state again would throw away the
    // redo states.
    if (value == _list[_index]) return;
    // Drops what could be redone: with four states and index 1, two are kept and the new one
    // becomes index 2.
    _list.resize(_index + 1);
    _list.push_back(std::move(value));
    _index = static_cast<int>(_list.size()) - 1;
    if (onDidPush) onDidPush(_index);
  }
  const T* undo() {
    if (_list.empty()) return nullptr;
    // At the oldest state the index stays put and that state is returned again; null means an
    // empty stack only.
    if (_index > 0) --_index;
    return currentValue();
  }
  const T* redo() {
    if (_list.empty()) return nullptr;
    if (_index + 1 < static_cast<int>(_list.size())) ++_index;
    return currentValue();
  }
  void clear() {
    _list.clear();
    _index = -1;
  }

private:
  std::vector<T> _list;
  int _index = -1;
};

// A trailing throttle on the event loop: the first call starts the window, later calls within it
// only replace what the window's end hands on.
template <class T>
class Throttle {
public:
  Throttle(ui::Duration window, std::function<void(T)> fn) : _window(window), _fn(std::move(fn)) {}
  // The timer's callback holds `this`, so it must not outlive the object.
  ~Throttle() { cancel(); }

  ui::TimerId operator()(T value) {
    _pending = std::move(value);
    // A running window is not restarted, so steady typing is still recorded. Calls at 0, 200 and
    // 450 ms lead to one call of _fn at 500 ms, with the value from 450.
    if (!_timer) {
      _loop = &ui::EventLoop::require();
      _timer = _loop->addTimer(_window, [this] {
        // Timer and pending value are cleared before _fn runs, so a call made from inside it opens
        // a new window and its value is kept.
        _timer = 0;
        std::optional<T> v = std::move(_pending);
        _pending.reset();
        if (v) _fn(std::move(*v));
      });
    }
    return _timer;
  }
  // What waits in the window is dropped.
  void cancel() {
    if (_timer && _loop) _loop->cancelTimer(_timer);
    _timer = 0;
    _pending.reset();
  }

private:
  ui::Duration _window;
  std::function<void(T)> _fn;
  std::optional<T> _pending;
  ui::TimerId _timer = 0;
  ui::EventLoop* _loop = nullptr;
};

struct TextEditingHistoryProps {
  ui::WidgetRef textField;
  AdvancedTextEditingController* controller = nullptr;
  TextValueRestored onValueRestored;
};

class TextEditingHistory final : public ui::StatefulWidget {
public:
  explicit TextEditingHistory(TextEditingHistoryProps p) : props(std::move(p)) {}
  const TextEditingHistoryProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class TextEditingHistoryState final : public ui::State<TextEditingHistory>, public TextEditingHistoryLink {
public:
  void _undo() override { _update(_undoStack.undo()); }
  void _redo() override { _update(_undoStack.redo()); }
  std::size_t length() const override { return _undoStack.length(); }

protected:
  void initState() override {
    // The starting state passes through the throttle too, so the stack is still empty, and undo
    // does nothing, until the first window ends.
    _push();
    _listen(*controller());
  }

  void didUpdateWidget(const TextEditingHistory& old) override {
    // An ordinary rebuild with the same controller keeps its history.
    if (old.props.controller == controller()) return;
    _undoStack.clear();
    // A state of the old text waiting in the window must not land in the new one's history.
    _throttledPush.cancel();
    // By now controller() gives the new controller, so the old one has to be taken from the old
    // widget.
    _unlisten(*old.props.controller);
    _listen(*controller());
  }

  void dispose() override {
    _unlisten(*controller());
    _throttledPush.cancel();
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    ui::ActionMap actions;
    actions.emplace(ui::actionFor<ui::UndoTextIntent>(std::make_shared<ui::CallbackAction<ui::UndoTextIntent>>(
        [this](const ui::UndoTextIntent&) -> std::any {
          _undo();
          return {};
        })));
    actions.emplace(ui::actionFor<ui::RedoTextIntent>(std::make_shared<ui::CallbackAction<ui::RedoTextIntent>>(
        [this](const ui::RedoTextIntent&) -> std::any {
          _redo();
          return {};
        })));
    return ui::Actions({.actions = std::move(actions), .child = widget().props.textField});
  }

private:
  AdvancedTextEditingController* controller() const { return widget().props.controller; }

  // `this` is the key under which _unlisten() removes both listeners, so the two methods must stay
  // in step. onDidPush holds a reference to the controller and is therefore reset there as well.
  void _listen(AdvancedTextEditingController& c) {
    c.addListener(this, [this] { _onValueChanged(); });
    c.additionalValue.addListener(this, [this] { _push(); });
    c._attachHistory(this);
    _undoStack.onDidPush = [&c](int index) { c._didPushUndoStack(index); };
  }

  void _unlisten(AdvancedTextEditingController& c) {
    c._detachHistory(this);
    c.removeListener(this);
    c.additionalValue.removeListener(this);
    _undoStack.onDidPush = nullptr;
  }

  void _push() {
    AdvancedTextEditingController& c = *controller();
    // Checked when a change arrives, not when the window ends, so a state already waiting is still
    // recorded after history is suspended.
    if (c.isUpdatingLayoutHeight() || c.suspendHistory) return;
    _throttledPush(EditingState{c.additionalValue.value(), c.value()});
  }

  void _onValueChanged() {
    const ui::TextEditingValue& v = controller()->value();
    // Text still being composed by an input method is not recorded; the change that ends the
    // composition is.
    if (v.composing.isValid() && !v.composing.isCollapsed()) return;
    if (EditingState* current = _undoStack.currentValue(); current && current->value.text == v.text) {
      // A caret move updates the current state in place, so a later return to this text restores
      // the last selection seen with it. The same path absorbs the change that _update() itself
      // causes, as the index has moved by then.
      current->value.selection = v.selection;
      return;
    }
    _push();
  }

  void _update(const EditingState* state) {
    if (!state) return;
    AdvancedTextEditingController& c = *controller();
    // Copies: applying them comes back here through the listeners.
    const AdditionalTextEditingValue additional = state->additionalValue;
    if (state->value.text != c.value().text) {
      // Starts from the live value, so that only text and selection are replaced.
      ui::TextEditingValue restored = c.value();
      restored.text = state->value.text;
      restored.selection = state->value.selection;
      if (widget().props.onValueRestored) widget().props.onValueRestored(restored);
    }
    // The callback is foreign code and may have taken this widget out of the tree, after which its
    // controller must not be reached through it.
    if (!mounted()) return;
    controller()->additionalValue.setValue(additional);
  }

  UndoStack<EditingState> _undoStack;
  // Declared after the stack it pushes to, so it is destroyed first and its timer is cancelled
  // while the stack still exists.
  Throttle<EditingState> _throttledPush{500ms, [this](EditingState s) { _undoStack.push(std::move(s)); }};
};

std::unique_ptr<ui::StateBase> TextEditingHistory::createState() const {
  return std::make_unique<TextEditingHistoryState>();
}

}  // namespace

ui::WidgetRef buildAdvancedTextEditingHitoryWidget(ui::WidgetRef textField, AdvancedTextEditingController* controller,
                                                   TextValueRestored onValueRestored) {
  return ui::make<TextEditingHistory>(TextEditingHistoryProps{
      .textField = std::move(textField), .controller = controller, .onValueRestored = std::move(onValueRestored)});
}

}  // namespace vellora
