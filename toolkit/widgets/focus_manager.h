// Keyboard focus: a tree of focus nodes (scopes group them and remember what was focused in
// them last), the one node with the primary focus, key events that go to it and bubble up to its
// ancestors, and traversal to the next, previous or nearest node in a direction.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/change_notifier.h"
#include "toolkit/base/instance_attachment.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/services/key_event.h"
#include "toolkit/widgets/element.h"

namespace ui {

class FocusManager;
class FocusScopeNode;
class HardwareKeyboard;

// What a key handler did with a key: used it, left it to the ancestors, or left it unused but
// stopped it here (it goes back to the host, for the input method).
enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

enum class TraversalDirection { up, right, down, left };

class FocusNode;
using FocusKeyHandler = std::function<KeyEventResult(FocusNode& node, const KeyEvent& event)>;

struct FocusNodeOptions {
  std::string debugLabel;
  FocusKeyHandler onKeyEvent;
  bool skipTraversal = false;
  bool canRequestFocus = true;
  bool descendantsAreFocusable = true;
};

class FocusNode : public ChangeNotifier {
public:
  using KeyHandler = FocusKeyHandler;
  using Options = FocusNodeOptions;
  explicit FocusNode(Options options = {});
  ~FocusNode() override;
  FocusNode(const FocusNode&) = delete;
  FocusNode& operator=(const FocusNode&) = delete;

  std::string debugLabel;
  // The owner's key handler. It runs first; when it ignores a key, the handler of the Focus widget
  // that shows this node runs (a text field's editing keys), so neither replaces the other.
  KeyHandler onKeyEvent;
  bool skipTraversal = false;
  void setWidgetKeyHandler(KeyHandler handler) { _widgetKeyHandler = std::move(handler); }
  bool hasKeyHandler() const { return onKeyEvent || _widgetKeyHandler; }
  KeyEventResult handleKeyEvent(const KeyEvent& event);

  // Whether this node may take focus: its own flag, and no ancestor keeps its descendants out.
  bool canRequestFocus() const;
  void setCanRequestFocus(bool value);
  bool descendantsAreFocusable() const { return _descendantsAreFocusable; }
  void setDescendantsAreFocusable(bool value);

  FocusNode* parent() const { return _parent; }
  const std::vector<FocusNode*>& children() const { return _children; }
  virtual bool isScope() const { return false; }
  // The scope this node is in (not itself).
  FocusScopeNode* enclosingScope() const;
  // This node if it is a scope, else its enclosing scope.
  FocusScopeNode* nearestScope();
  FocusManager* manager() const;

  bool hasPrimaryFocus() const;
  // This node or one below it has the primary focus.
  bool hasFocus() const;

  // Takes the primary focus (a scope passes it on to what was focused in it last).
  void requestFocus();
  // Gives the focus back to the enclosing scope.
  void unfocus();
  bool nextFocus();
  bool previousFocus();
  bool focusInDirection(TraversalDirection direction);

  // The element this node belongs to, for traversal order and geometry.
  BuildContext* context() const { return _context; }
  void setContext(BuildContext* context) { _context = context; }
  // Where the node's widget is in window coordinates (empty without one).
  Rect rect() const;

  // Expires when this node is destroyed, for those that remember a node.
  std::weak_ptr<bool> lifetime() const { return _alive; }

  // Puts this node under `parent` (keeping its place when already there); null detaches it.
  void reparent(FocusNode* parent);
  std::vector<FocusNode*> descendants() const;

protected:
  friend class FocusManager;
  friend class FocusScopeNode;
  FocusManager* _manager = nullptr;  // set on the root scope only

private:
  void removeChild(FocusNode* child);
  FocusNode* _parent = nullptr;
  std::vector<FocusNode*> _children;
  BuildContext* _context = nullptr;
  bool _canRequestFocus = true;
  bool _descendantsAreFocusable = true;
  KeyHandler _widgetKeyHandler;
};

class FocusScopeNode : public FocusNode {
public:
  using FocusNode::FocusNode;
  bool isScope() const override { return true; }
  // What was focused in this scope last (and still is below it), if anything.
  FocusNode* focusedChild() const { return _history.empty() ? nullptr : _history.back(); }
  // Focuses `node` unless something in this scope already has focus.
  void autofocus(FocusNode& node);

private:
  friend class FocusManager;
  friend class FocusNode;
  std::vector<FocusNode*> _history;
};

class FocusManager : public ChangeNotifier {
public:
  // Takes key events from `keyboard` (when given) until destroyed; attaches itself to `instance`
  // (the running one when null, if any).
  explicit FocusManager(HardwareKeyboard* keyboard = nullptr, Instance* instance = nullptr);
  ~FocusManager() override;
  FocusManager(const FocusManager&) = delete;
  FocusManager& operator=(const FocusManager&) = delete;

  // The focus manager of the running instance; null (maybeOf) or StateError (of) when none.
  static FocusManager* maybeOf();
  static FocusManager& of();

  FocusScopeNode& rootScope() { return _root; }
  FocusNode* primaryFocus() const { return _primary; }

  // Offers the key to the primary focus and its ancestors. False when nobody used it: the host
  // may use it then.
  bool handleKeyEvent(const KeyEvent& event);
  // Keys that no handler used, for the host (and for tests).
  std::function<void(const KeyEvent&)> onUnhandledKey;

private:
  friend class FocusNode;
  void setPrimaryFocus(FocusNode* node);
  void nodeRemoved(FocusNode& node);

  FocusScopeNode _root{{.debugLabel = "Root Focus Scope"}};
  FocusNode* _primary = nullptr;
  HardwareKeyboard* _keyboard;
  InstanceAttachment<FocusManager> _attachment;  // last: attached once whole, detached first
};

// Orders the focusable nodes of a scope: in the order their widgets appear in the tree.
std::vector<FocusNode*> traversalOrder(FocusScopeNode& scope);

}  // namespace ui
