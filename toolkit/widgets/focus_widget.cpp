/*
 * Runs both focus widgets on one state template that differs only in the widget read and the kind
 * of node made. The state takes a node (the caller's or its own) before the first build, and each
 * build hangs it under the nearest node above and publishes it to the child through an inherited
 * widget. A listener on the node leads back to setState(), so a focus change rebuilds this widget
 * and, through the new inherited widget, the elements that looked the node up. Swapping the node
 * or disposing removes the listener first, then lets the node go.
 */
#include "toolkit/widgets/focus_widget.h"

#include "toolkit/base/errors.h"
#include "toolkit/widgets/binding.h"

namespace ui {

namespace {

// Settings common to both widgets, read from either props struct.
struct FocusSettings {
  // Null means the state makes and owns a node itself.
  FocusNode* external;
  bool autofocus;
  FocusNode::KeyHandler onKeyEvent;
  std::function<void(bool)> onFocusChange;
  std::optional<bool> canRequestFocus;
  std::optional<bool> skipTraversal;
  std::optional<bool> descendantsAreFocusable;
  std::string debugLabel;
  WidgetRef child;
};

// This overload and the next give the shared state one shape to read, whichever widget it serves.
FocusSettings settingsOf(const FocusWidget& w) {
  auto& p = w.props;
  return {p.focusNode, p.autofocus, p.onKeyEvent, p.onFocusChange, p.canRequestFocus, p.skipTraversal,
          p.descendantsAreFocusable, p.debugLabel, p.child};
}

FocusSettings settingsOf(const FocusScopeWidget& w) {
  auto& p = w.props;
  // Scope props have no descendantsAreFocusable; nullopt makes apply() leave that setting of the
  // node alone.
  return {p.node, p.autofocus, p.onKeyEvent, p.onFocusChange, p.canRequestFocus, p.skipTraversal, std::nullopt,
          p.debugLabel, p.child};
}

template <class W, class NodeT>
class FocusStateBase : public State<W> {
protected:
  using State<W>::widget;
  using State<W>::context;
  using State<W>::setState;
  using State<W>::mounted;

  // Valid only after takeNode(), which leaves one of the two pointers to use; before that both are
  // null.
  FocusNode& node() { return _external ? *_external : *_owned; }

  void initState() override {
    takeNode(settingsOf(widget()));
  }

  void didUpdateWidget(const W& old) override {
    auto now = settingsOf(widget());
    // Only a different caller's node forces a swap. Null before and null now compare equal, so an
    // owned node, and the focus it holds, survives rebuilds.
    if (now.external != settingsOf(old).external) {
      // Must come while node() still resolves to the old node, and before that node is detached,
      // so that losing focus on the way out does not reach focusChanged().
      node().removeListener(this);
      releaseExternal();
      _owned.reset();
      _external = nullptr;
      takeNode(now);
    } else {
      apply(now);
    }
  }

  void dispose() override {
    node().removeListener(this);
    releaseExternal();
    _owned.reset();  // leaves the tree, giving its focus back to the scope
  }

  WidgetRef build(BuildContext& ctx) override {
    // This context sits above the inherited widget returned below, so the lookup finds an
    // enclosing widget's node and not this one's. Without one, the root scope is the parent;
    // without a manager either, the parent stays null.
    FocusNode* parent = FocusWidget::maybeOf(ctx);
    if (!parent) {
      if (auto* manager = FocusManager::maybeOf()) parent = &manager->rootScope();
    }
    node().reparent(parent);
    node().setContext(&ctx);
    _builtIn = &ctx;
    // Cleared before scheduling, so later rebuilds do not ask again. Only takeNode() sets it, so
    // turning autofocus on later with the same node has no effect.
    if (_needsAutofocus) {
      _needsAutofocus = false;
      // After this frame, when every node of the new subtree is in the tree.
      WidgetsBinding::of(ctx).addPostFrameCallback([this, alive = std::weak_ptr<bool>(_alive)](Duration) {
        // The token is tested first because mounted() reads this object, which may be gone by the
        // time the callback runs.
        if (!alive.lock() || !mounted()) return;
        auto* scope = node().enclosingScope();
        if (scope) scope->autofocus(node());
      });
    }
    return std::make_shared<const FocusInheritedWidget>(&node(), settingsOf(widget()).child);
  }

private:
  // An owner's node outlives this widget: it keeps only what the owner gave it. A Focus that took
  // the node over meanwhile (mounted before this one went) keeps it as it is.
  void releaseExternal() {
    // The context tells who placed the node last. If another widget has built with it since, its
    // context differs from _builtIn and nothing is cleared.
    if (!_external || _external->context() != _builtIn) return;
    _external->reparent(nullptr);
    _external->setContext(nullptr);
    _external->setWidgetKeyHandler(nullptr);
  }

  void takeNode(const FocusSettings& s) {
    _external = s.external;
    if (!_external) _owned = std::make_unique<NodeT>(FocusNode::Options{.debugLabel = s.debugLabel});
    // Taken before listening, so a caller's node that already has focus does not report a change
    // to true that never happened.
    _hadFocus = node().hasFocus();
    node().addListener(this, [this] { focusChanged(); });
    apply(s);
    _needsAutofocus = s.autofocus;
  }

  // An unset option keeps the node's present value: going from false to unset leaves false in
  // place. The key handler is different, since an empty one replaces the old. A label is written
  // only to an owned node.
  void apply(const FocusSettings& s) {
    auto& n = node();
    n.setWidgetKeyHandler(s.onKeyEvent);
    if (s.canRequestFocus) n.setCanRequestFocus(*s.canRequestFocus);
    if (s.skipTraversal) n.skipTraversal = *s.skipTraversal;
    if (s.descendantsAreFocusable) n.setDescendantsAreFocusable(*s.descendantsAreFocusable);
    if (_owned && !s.debugLabel.empty()) n.debugLabel = s.debugLabel;
  }

  void focusChanged() {
    bool has = node().hasFocus();
    if (has != _hadFocus) {
      _hadFocus = has;
      // The callback is held in a local, so it outlives a widget replaced during the call. It may
      // also unmount this state, and setState() would then throw, hence the check that follows.
      if (auto cb = settingsOf(widget()).onFocusChange) cb(has);
    }
    // Runs even when hasFocus() is unchanged, so dependents also see the node's other
    // notifications.
    if (mounted()) setState([] {});
  }

  std::unique_ptr<FocusNode> _owned;
  FocusNode* _external = nullptr;
  BuildContext* _builtIn = nullptr;  // where this widget last put the node
  bool _hadFocus = false;
  bool _needsAutofocus = false;
  // Owned by this state alone; callbacks hold weak references, which expire when the state is
  // destroyed.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class FocusState final : public FocusStateBase<FocusWidget, FocusNode> {};
class FocusScopeState final : public FocusStateBase<FocusScopeWidget, FocusScopeNode> {};

}  // namespace

std::unique_ptr<StateBase> FocusWidget::createState() const { return std::make_unique<FocusState>(); }
std::unique_ptr<StateBase> FocusScopeWidget::createState() const { return std::make_unique<FocusScopeState>(); }

WidgetRef Focus(FocusProps props) { return make<FocusWidget>(std::move(props)); }
WidgetRef FocusScope(FocusScopeProps props) { return make<FocusScopeWidget>(std::move(props)); }

FocusNode* FocusWidget::maybeOf(BuildContext& context) {
  auto* w = context.dependOnInheritedWidgetOfExactType<FocusInheritedWidget>();
  return w ? w->node : nullptr;
}

FocusNode& FocusWidget::of(BuildContext& context) {
  auto* node = maybeOf(context);
  if (!node) throw StateError("no Focus above this context");
  return *node;
}

// Unlike FocusWidget::of(), a missing node is no error here: both no node and a node without a
// scope fall through to the root scope.
FocusScopeNode& FocusScopeWidget::of(BuildContext& context) {
  if (auto* node = FocusWidget::maybeOf(context)) {
    if (auto* scope = node->nearestScope()) return *scope;
  }
  return FocusManager::of().rootScope();
}

}  // namespace ui
