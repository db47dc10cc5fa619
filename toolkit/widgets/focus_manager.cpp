/*
 * Keeps focus nodes in a tree of raw parent and child links, in which nodes never own each other
 * and reach their manager by climbing to the root. Focus requests, traversal and unfocusing end in
 * setPrimaryFocus, which records the path in the scopes' histories before it notifies listeners.
 * Those histories let a scope hand focus back later, so a subtree that leaves the tree is purged
 * from them first. Key events start at the primary focus and climb the same parent links.
 */
#include "toolkit/widgets/focus_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "toolkit/base/instance.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/services/hardware_keyboard.h"

namespace ui {

FocusNode::FocusNode(Options o)
    : debugLabel(std::move(o.debugLabel)),
      onKeyEvent(std::move(o.onKeyEvent)),
      skipTraversal(o.skipTraversal),
      _canRequestFocus(o.canRequestFocus),
      _descendantsAreFocusable(o.descendantsAreFocusable) {}

// Detaches while the children are still linked, so the manager can tell that the focus lies
// somewhere below this node. The children are then orphaned, not deleted, and have no manager
// until they are put under a new parent.
FocusNode::~FocusNode() {
  reparent(nullptr);
  for (auto* child : std::vector<FocusNode*>(_children)) child->_parent = nullptr;
  _children.clear();
}

bool FocusNode::canRequestFocus() const {
  if (!_canRequestFocus) return false;
  // Only the ancestors' descendant flag counts here. An ancestor that cannot take focus itself
  // does not keep its descendants from taking it.
  for (auto* p = _parent; p; p = p->_parent) {
    if (!p->_descendantsAreFocusable) return false;
  }
  return true;
}

void FocusNode::setCanRequestFocus(bool value) {
  if (value == _canRequestFocus) return;
  _canRequestFocus = value;
  if (!value && hasPrimaryFocus()) unfocus();
}

void FocusNode::setDescendantsAreFocusable(bool value) {
  if (value == _descendantsAreFocusable) return;
  _descendantsAreFocusable = value;
  auto* m = manager();
  // Focus on this very node stays, since the flag governs only what lies below it.
  if (!value && m && m->primaryFocus() && m->primaryFocus() != this && hasFocus()) unfocus();
}

FocusScopeNode* FocusNode::enclosingScope() const {
  for (auto* p = _parent; p; p = p->_parent) {
    if (p->isScope()) return static_cast<FocusScopeNode*>(p);
  }
  return nullptr;
}

FocusScopeNode* FocusNode::nearestScope() { return isScope() ? static_cast<FocusScopeNode*>(this) : enclosingScope(); }

// Only the root scope has the pointer set, so a node in a detached tree gets null here and its
// focus requests do nothing.
FocusManager* FocusNode::manager() const {
  const FocusNode* n = this;
  while (n->_parent) n = n->_parent;
  return n->_manager;
}

bool FocusNode::hasPrimaryFocus() const {
  auto* m = manager();
  return m && m->primaryFocus() == this;
}

bool FocusNode::hasFocus() const {
  auto* m = manager();
  if (!m) return false;
  for (auto* n = m->primaryFocus(); n; n = n->_parent) {
    if (n == this) return true;
  }
  return false;
}

void FocusNode::requestFocus() {
  auto* m = manager();
  if (!m) return;
  if (isScope()) {
    auto* scope = static_cast<FocusScopeNode*>(this);
    // A scope hands the focus to what was focused in it last.
    if (auto* child = scope->focusedChild(); child && child != this && child->canRequestFocus()) {
      // The child may be a scope too, in which case the request goes further down through its own
      // history.
      child->requestFocus();
      return;
    }
  }
  if (!canRequestFocus()) return;
  m->setPrimaryFocus(this);
}

void FocusNode::unfocus() {
  if (!hasFocus()) return;
  auto* scope = enclosingScope();
  auto* m = manager();
  // The root scope has no enclosing scope, so it keeps the focus.
  if (!scope || !m) return;
  // The scope forgets this node (and what lies below it), so it does not hand focus back to it.
  std::erase_if(scope->_history, [&](FocusNode* n) {
    for (auto* p = n; p; p = p->_parent) {
      if (p == this) return true;
    }
    return false;
  });
  // Set directly: requestFocus on the scope would pass the focus on to an older entry of its
  // history.
  m->setPrimaryFocus(scope);
}

Rect FocusNode::rect() const {
  if (!_context) return {};
  auto* box = _context->renderBox();
  if (!box || !box->hasSize()) return {};
  return Rect::fromOffsetSize(box->localToGlobal({}), box->size());
}

void FocusNode::reparent(FocusNode* parent) {
  if (parent == _parent) return;
  // Read before the links change, as the manager is found through them. A move within one manager
  // skips nodeRemoved, so the focus survives it.
  auto* oldManager = manager();
  if (_parent) _parent->removeChild(this);
  // _parent still points to the old parent here, which nodeRemoved needs to find the scope that
  // held this node.
  if (oldManager && oldManager != (parent ? parent->manager() : nullptr)) oldManager->nodeRemoved(*this);
  _parent = parent;
  if (parent) parent->_children.push_back(this);
}

void FocusNode::removeChild(FocusNode* child) { std::erase(_children, child); }

std::vector<FocusNode*> FocusNode::descendants() const {
  std::vector<FocusNode*> out;
  for (auto* c : _children) {
    out.push_back(c);
    auto below = c->descendants();
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

void FocusScopeNode::autofocus(FocusNode& node) {
  // A remembered child blocks autofocus even while the focus is in another scope. Focus resting on
  // this scope itself does not block it.
  if (!focusedChild() && !(manager() && manager()->primaryFocus() && manager()->primaryFocus() != this && hasFocus())) {
    node.requestFocus();
  }
}

namespace {

// Each element's place in tree order, so focus moves in the order the widgets are laid out in code.
void collectOrder(const Element& element, std::unordered_map<const Element*, std::size_t>& out) {
  // The size before insertion is the index, so parents precede their children: the root gets 0,
  // its first child 1, that child's child 2, and the root's second child 3.
  out.emplace(&element, out.size());
  element.visitChildren([&](Element& child) { collectOrder(child, out); });
}

bool traversable(FocusNode* n) { return n->canRequestFocus() && !n->skipTraversal && !n->isScope(); }

}  // namespace

std::vector<FocusNode*> traversalOrder(FocusScopeNode& scope) {
  std::vector<FocusNode*> nodes;
  for (auto* n : scope.descendants()) {
    if (traversable(n)) nodes.push_back(n);
  }
  // Nodes inside nested scopes are reachable too, as the scope's own children.
  const Element* root = nullptr;
  // One node with a context is enough to find the root of the element tree.
  for (auto* n : nodes) {
    if (!n->context()) continue;
    const Element* e = n->context();
    while (e->parent()) e = e->parent();
    root = e;
    break;
  }
  // With no contexts at all, the depth-first order of the focus tree stands.
  if (!root) return nodes;
  std::unordered_map<const Element*, std::size_t> order;
  collectOrder(*root, order);
  auto indexOf = [&](FocusNode* n) -> std::size_t {
    auto it = n->context() ? order.find(n->context()) : order.end();
    // Nodes without a place in this element tree sort last, and the stable sort keeps them in
    // focus tree order.
    return it == order.end() ? std::numeric_limits<std::size_t>::max() : it->second;
  };
  std::stable_sort(nodes.begin(), nodes.end(), [&](FocusNode* a, FocusNode* b) { return indexOf(a) < indexOf(b); });
  return nodes;
}

namespace {

bool moveFocus(FocusNode& from, bool forward) {
  auto* scope = from.nearestScope();
  if (!scope) return false;
  // From a scope that holds the focus itself, move among its own nodes.
  auto nodes = traversalOrder(*scope);
  if (nodes.empty()) return false;
  auto* m = from.manager();
  FocusNode* current = m ? m->primaryFocus() : nullptr;
  auto it = std::find(nodes.begin(), nodes.end(), current);
  FocusNode* target;
  // The focus may be on the scope itself or on a node that traversal skips. Moving then enters the
  // list at its first or last node.
  if (it == nodes.end()) {
    target = forward ? nodes.front() : nodes.back();
  } else if (forward) {
    // Wraps within the scope: with A, B, C and the focus on C, next is A.
    target = std::next(it) == nodes.end() ? nodes.front() : *std::next(it);
  } else {
    target = it == nodes.begin() ? nodes.back() : *std::prev(it);
  }
  // The only node in the list already has the focus, so nothing moves.
  if (target == current) return false;
  target->requestFocus();
  return true;
}

}  // namespace

bool FocusNode::nextFocus() { return moveFocus(*this, true); }
bool FocusNode::previousFocus() { return moveFocus(*this, false); }

bool FocusNode::focusInDirection(TraversalDirection direction) {
  auto* scope = nearestScope();
  auto* m = manager();
  if (!scope || !m) return false;
  FocusNode* current = m->primaryFocus();
  // A scope's own rectangle is no useful starting point, so its first node in traversal order is
  // taken.
  if (!current || current == scope) return nextFocus();
  Rect from = current->rect();
  Offset c = from.center();
  FocusNode* best = nullptr;
  double bestScore = std::numeric_limits<double>::infinity();
  for (auto* n : traversalOrder(*scope)) {
    if (n == current) continue;
    Rect r = n->rect();
    // Nodes without an element or a laid-out box have an empty rectangle and cannot be placed.
    if (r.isEmpty()) continue;
    Offset d = r.center() - c;
    double along = 0, across = 0;
    bool overlaps = false;
    switch (direction) {
      case TraversalDirection::right:
        along = d.dx, across = d.dy;
        // Strict comparisons: rectangles that merely share an edge line are not in line with each
        // other.
        overlaps = r.top < from.bottom && r.bottom > from.top;
        break;
      case TraversalDirection::left:
        along = -d.dx, across = d.dy;
        overlaps = r.top < from.bottom && r.bottom > from.top;
        break;
      case TraversalDirection::down:
        along = d.dy, across = d.dx;
        overlaps = r.left < from.right && r.right > from.left;
        break;
      case TraversalDirection::up:
        along = -d.dy, across = d.dx;
        overlaps = r.left < from.right && r.right > from.left;
        break;
    }
    // The centre must lie ahead of the current one in the chosen direction.
    if (along <= 0) continue;
    // Nodes in line with the current one come first, then the nearest.
    double score = (overlaps ? 0 : 1e9) + along + 2 * std::abs(across);
    // Moving right, a node in line at 300 along and 10 across scores 320, and beats one out of
    // line at 50 along and 40 across, which scores 1e9 + 130. On a tie the earlier node in
    // traversal order stays.
    if (score < bestScore) {
      bestScore = score;
      best = n;
    }
  }
  if (!best) return false;
  best->requestFocus();
  return true;
}

FocusManager::FocusManager(HardwareKeyboard* keyboard, Instance* instance)
    : _keyboard(keyboard), _attachment(this, instance) {
  _root._manager = this;
  if (_keyboard) _keyboard->addHandler(this, [this](const KeyEvent& e) { return handleKeyEvent(e); });
}

FocusManager* FocusManager::maybeOf() { return findInRunningInstance<FocusManager>(); }

FocusManager& FocusManager::of() { return requireInRunningInstance<FocusManager>("focus manager"); }

FocusManager::~FocusManager() {
  // The handler captures this manager, so it must go before the manager does.
  if (_keyboard) _keyboard->removeHandler(this);
  _primary = nullptr;
  // Nodes may outlive the manager. Cutting their links keeps them from climbing into the destroyed
  // root scope.
  for (auto* child : std::vector<FocusNode*>(_root._children)) child->_parent = nullptr;
  _root._children.clear();
  _root._manager = nullptr;
}

void FocusManager::setPrimaryFocus(FocusNode* node) {
  if (node == _primary) return;
  auto path = [](FocusNode* n) {
    std::vector<FocusNode*> out;
    for (; n; n = n->_parent) out.push_back(n);
    return out;
  };
  auto oldPath = path(_primary);
  auto newPath = path(node);
  _primary = node;
  // Each scope on the way remembers which of its children led to the focus.
  FocusNode* below = node;
  for (auto* n : newPath) {
    if (n != node && n->isScope()) {
      auto* scope = static_cast<FocusScopeNode*>(n);
      // Erasing first keeps each entry unique and moves it to the back, where focusedChild reads
      // it. For a node N in scope S under the root, S ends with N and the root ends with S.
      std::erase(scope->_history, below);
      scope->_history.push_back(below);
      below = scope;
    }
  }
  std::set<FocusNode*> oldSet(oldPath.begin(), oldPath.end()), newSet(newPath.begin(), newPath.end());
  std::vector<FocusNode*> changed;
  for (auto* n : oldPath) {
    // Ancestors common to both paths still have focus below them and are not told, but both end
    // points are, as their primary focus changed. Moving from A to B in one scope notifies A and
    // B, not the scope.
    if (!newSet.contains(n) || n == oldPath.front()) changed.push_back(n);
  }
  for (auto* n : newPath) {
    if (!oldSet.contains(n) || n == newPath.front()) changed.push_back(n);
  }
  // A listener may destroy other nodes: notify only those still alive.
  std::vector<std::pair<FocusNode*, std::weak_ptr<bool>>> targets;
  for (auto* n : changed) targets.emplace_back(n, n->_alive);
  for (auto& [n, alive] : targets) {
    auto a = alive.lock();
    if (a && *a) n->notifyListeners();
  }
  notifyListeners();
}

void FocusManager::nodeRemoved(FocusNode& node) {
  auto isInside = [&](FocusNode* n) {
    for (auto* p = n; p; p = p->_parent) {
      if (p == &node) return true;
    }
    return false;
  };
  std::vector<FocusScopeNode*> scopes{&_root};
  // The removed subtree is already out of its parent's children, so scopes inside it are not
  // visited and keep their own histories.
  for (auto* n : _root.descendants()) {
    if (n->isScope()) scopes.push_back(static_cast<FocusScopeNode*>(n));
  }
  for (auto* s : scopes) {
    if (!isInside(s)) std::erase_if(s->_history, isInside);
  }
  if (_primary && isInside(_primary)) {
    // The focus goes back to the scope that held the node, to what was focused there before.
    FocusScopeNode* scope = node.enclosingScope() ? node.enclosingScope() : &_root;
    // The histories were purged above, so this cannot pick a node that is leaving.
    FocusNode* next = scope->focusedChild() ? scope->focusedChild() : scope;
    // Clearing it first leaves setPrimaryFocus an empty old path, so the departing node, possibly
    // in the middle of its destructor, is not notified.
    _primary = nullptr;
    if (next->manager() == this) {
      setPrimaryFocus(next);
    } else {
      notifyListeners();
    }
  }
}

KeyEventResult FocusNode::handleKeyEvent(const KeyEvent& event) {
  if (onKeyEvent) {
    if (auto result = onKeyEvent(*this, event); result != KeyEventResult::ignored) return result;
  }
  return _widgetKeyHandler ? _widgetKeyHandler(*this, event) : KeyEventResult::ignored;
}

bool FocusManager::handleKeyEvent(const KeyEvent& event) {
  bool handled = false;
  for (FocusNode* n = _primary; n; n = n->_parent) {
    if (!n->hasKeyHandler()) continue;
    auto result = n->handleKeyEvent(event);
    if (result == KeyEventResult::handled) {
      handled = true;
      break;
    }
    // Stops the climb but leaves the key unhandled, so onUnhandledKey still receives it and the
    // result is false.
    if (result == KeyEventResult::skipRemainingHandlers) break;
  }
  if (!handled && onUnhandledKey) onUnhandledKey(event);
  return handled;
}

}  // namespace ui
