/*
 * Keeps an editable outline in step across three structures: the nodes, the document items they
 * wrap, and the flat list of shown rows held by the container's controller. _reparent and _delete
 * change nodes and items together, while show, hide, expand and collapse translate a tree change
 * into a range of rows. Order matters: an insertion links the node before its row is placed,
 * whereas a removal takes the rows away while the node is still linked. Undo entries call the
 * opposite operation, which pushes its own entry in turn. Edits of the tree's shape wait for
 * idle(), and callbacks that may run late check _life before touching the controller.
 */
#include "app/controls/ui_outline_view.h"

#include <algorithm>

#include "app/menu/intents.h"
#include "app/theme/theme_data.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {

namespace {

// Undo actions must return a future, but those of the outline do their work synchronously, so they
// hand back one that is already complete.
ui::Future<void> outlineUndoDone() { return ui::Future<void>::value(); }

// The whole outline below `item`, copied item by item, so that edits leave the loaded one alone.
OutlineItemPtr copyOutlineTree(const OutlineItem& item) {
  auto copy = OutlineItem::clone(item);
  for (const auto& child : item.children) {
    // Null children are dropped, so the copy can hold fewer entries than the source.
    if (child) copy->children.push_back(copyOutlineTree(*child));
  }
  return copy;
}

// Matches by address, not by content, so a sibling with the same title and destination stays.
void eraseOutlineItem(std::vector<OutlineItemPtr>& items, const OutlineItem* item) {
  std::erase_if(items, [item](const OutlineItemPtr& i) { return i.get() == item; });
}

// The in-app clipboard's object for a copied node.
struct OutlineClipboardEntry final : UIClipboardObject {
  explicit OutlineClipboardEntry(UIOutlineNodePtr node) : node(std::move(node)) {}
  // The live node, not a snapshot: a rename between copy and paste shows in what is pasted.
  // Sharing ownership also keeps a node that was cut alive, with its children, after it has left
  // the tree.
  UIOutlineNodePtr node;
};

}  // namespace

// Nodes.

int UIOutlineNode::index() const {
  auto p = parent();
  // A detached node also answers 0, so callers that need a real position check parent() first, as
  // deleteNode does.
  if (!p) return 0;
  const auto& siblings = p->_children;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return 0;
}

// Compares with the controller's root because a missing parent proves nothing: a deleted node has
// none either.
bool UIOutlineNode::isRoot() const { return controller->root().get() == this; }

bool UIOutlineNode::exposed() const {
  // The root is never a row, since the container is given only its children, so it has to be
  // tested separately.
  return isRoot() || controller->theatreController().contains(std::const_pointer_cast<UIOutlineNode>(shared_from_this()));
}

bool UIOutlineNode::selected() const {
  auto primary = controller->selected();
  return primary && primary.get() == this;
}

// Follows every child whether expanded or not, unlike willExposeDescendants. For A holding B and
// D, with C under B, the result is B, C, D. _reparent relies on parents coming first when it
// recomputes levels.
std::vector<UIOutlineNodePtr> UIOutlineNode::descendants() const {
  std::vector<UIOutlineNodePtr> out;
  for (const auto& child : _children) {
    out.push_back(child);
    auto below = child->descendants();
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

void UIOutlineNode::markDirty() const { controller->markDirty(); }

std::string UIOutlineNode::toString() const {
  return "[L" + std::to_string(_level) + "-" + std::to_string(index()) + "][" + (data ? data->title : "null") + "][" +
         (_expanded ? "E" : "C") + "](kids: " + std::to_string(_children.size()) + ")";
}

// The controller.

UIOutlineViewController::UIOutlineViewController(OutlineManager& outlineManager, ui::FocusScopeNode* focusNode,
                                                 IntentHandler onIntent, UndoManager& undoManager)
    : outlineManager(outlineManager),
      onIntent(std::move(onIntent)),
      _editorFocusNode({.debugLabel = "OutlineTitle",
                        .onKeyEvent = [this](ui::FocusNode&, const ui::KeyEvent& event) {
                          // Key releases pass through; only presses and repeats can finish a
                          // rename.
                          if (!event.isDownOrRepeat()) return ui::KeyEventResult::ignored;
                          const bool enter = event.logicalKey == ui::LogicalKeyboardKey::enter ||
                                             event.logicalKey == ui::LogicalKeyboardKey::numpadEnter;
                          // Enter commits and Escape discards. Both report the key as handled so
                          // that it goes no further, which matters for Enter because the field's
                          // input action is a newline.
                          if (enter) {
                            endEditing();
                            return ui::KeyEventResult::handled;
                          }
                          if (event.logicalKey == ui::LogicalKeyboardKey::escape) {
                            endEditing(true);
                            return ui::KeyEventResult::handled;
                          }
                          return ui::KeyEventResult::ignored;
                        }}) {
  // Edits go to a copy of the outline until the manager holds an edited one.
  OutlineItemPtr rootData = outlineManager.editedRoot() ? outlineManager.editedRoot()
                                                         : copyOutlineTree(outlineManager.root());
  _root = makeNode(rootData);
  // Must come before the container is made, which takes the root's children as its first rows. New
  // nodes start collapsed, so these children are exactly the rows to show.
  loadChildren(_root);
  _theatreController = std::make_unique<TheatreControllerType>(
      [this](const ui::Intent& intent) { return _handleIntent(intent); }, _root->_children, ui::Axis::vertical,
      ui::Axis::vertical, &undoManager,
      TheatreControllerType::Options{
          .focusNode = focusNode,
          .getCollapsedDescendants = [this](const UIOutlineNodePtr& node) { return _getCollapsedDescendants(node); },
          .getDescendantsForDraggingItem = [this](const UIOutlineNodePtr& node) {
            return _getDescendantsForDraggingItem(node);
          },
          .getItemIndent = [](const UIOutlineNodePtr& node) { return _getItemIndent(*node); },
          .getItemParent = [](const UIOutlineNodePtr& node) { return std::optional(node->parent()); },
          .onDidInsert = [this](int index, const std::vector<UIOutlineNodePtr>& nodes) {
            _onTheatreDidInsert(index, nodes);
          },
          .onWillReorderByDragging = [this](const theatre::Position& position,
                                            const std::vector<UIOutlineNodePtr>& nodes) {
            _onWillReorderByDragging(position, nodes);
          },
          .onWillSelect = [this](const std::optional<UIOutlineNodePtr>& node, UISelectionChangedCause cause) {
            _willSelect(node, cause);
          },
          .tree = true,
      });
  // An entry replayed while rows animate would be ignored by the stage after leaving its stack.
  _undoGuard = undoManager.addGuard([this] { return idle(); });
  // Losing focus commits the rename, but only once the field has had focus. Between startEditing
  // and the field's autofocus, a notification without focus would otherwise end the rename at
  // once.
  _editorFocusNode.addListener(this, [this] {
    if (_editorFocusNode.hasFocus()) {
      _editorHadFocus = true;
    } else if (_editorHadFocus && _editingNode) {
      endEditing();
    }
  });
}

// Entries already pushed stay with the undo manager. They do nothing afterwards, because _life
// goes with the controller and their weak pointers expire. The guard captures the bare controller,
// so it has to be removed here.
UIOutlineViewController::~UIOutlineViewController() {
  _editorFocusNode.removeListener(this);
  undoManager().removeGuard(_undoGuard);
}

UIOutlineNodePtr UIOutlineViewController::makeNode(OutlineItemPtr data) {
  auto node = std::make_shared<UIOutlineNode>(*this, std::move(data));
  // The key is read through the node because `data` has been moved from. The node is registered
  // but not yet linked: parent and level are left to the caller.
  _nodesByData[node->data.get()] = node;
  return node;
}

void UIOutlineViewController::loadChildren(const UIOutlineNodePtr& parent) {
  // Straight from the items: loading is no edit, so nothing is marked changed.
  for (const auto& item : parent->data->children) {
    auto node = makeNode(item);
    node->_parent = parent;
    // Set before the recursion, since the children derive their level from it. The root is at -1,
    // so its children are at 0.
    node->_level = parent->_level + 1;
    parent->_children.push_back(node);
    loadChildren(node);
  }
}

// Restores the lookups that _delete removed for a whole subtree. Assigning makes it harmless for
// nodes that are still registered, as in a plain move.
void UIOutlineViewController::registerSubtree(const UIOutlineNodePtr& node) {
  _nodesByData[node->data.get()] = node;
  for (const auto& child : node->_children) registerSubtree(child);
}

UIOutlineNodePtr UIOutlineViewController::selected() const { return _theatreController->selectedItem().value_or(nullptr); }

UIOutlineNodePtr UIOutlineViewController::find(const OutlineItem* data) const {
  auto found = _nodesByData.find(data);
  return found == _nodesByData.end() ? nullptr : found->second;
}

std::optional<ui::Rect> UIOutlineViewController::getNodeGlobalRect(const UIOutlineNodePtr& node) const {
  return node ? _theatreController->getItemGlobalRect(node) : std::nullopt;
}

int UIOutlineViewController::rowOf(const UIOutlineNode& node) const {
  // With -1 for the root, rowOf(node) + 1 is the first row below a node in both cases: 0 for the
  // root, 5 for a node in row 4. Callers take a negative result for any other node to mean that it
  // isn't shown.
  if (node.isRoot()) return -1;
  return _theatreController->indexOfItem(std::const_pointer_cast<UIOutlineNode>(node.shared_from_this()));
}

// Nothing changes in the callback; the frame is wanted so that rows are built again with state
// they read then, such as editingNode() or a title.
void UIOutlineViewController::rebuild() { _theatreController->scheduleFrame([] {}); }

// Selection.

void UIOutlineViewController::selectItem(const UIOutlineNodePtr& node, UISelectionChangedCause cause) {
  _theatreController->selectItem(node ? std::optional(node) : std::nullopt, cause);
}

// _willSelect reads the first flag and skips the owner's callback. It still commits a rename
// running on another node.
void UIOutlineViewController::selectNoCallback(const UIOutlineNodePtr& node) {
  _selectingWithoutCallback = true;
  _theatreController->_suppressFocus = true;
  selectItem(node);
  _selectingWithoutCallback = false;
  _theatreController->_suppressFocus = false;
}

void UIOutlineViewController::_willSelect(const std::optional<UIOutlineNodePtr>& node, UISelectionChangedCause cause) {
  // Selecting another node commits the running rename. Clearing the selection leaves it open, and
  // so does selecting the node being renamed, which startEditing itself does.
  if (node && *node && _editingNode && *node != _editingNode) endEditing();
  if (!_selectingWithoutCallback && onWillSelect) onWillSelect(node.value_or(nullptr), cause);
}

// Shown rows.

std::vector<UIOutlineNodePtr> UIOutlineViewController::willExposeDescendants(const UIOutlineNode& node) const {
  std::vector<UIOutlineNodePtr> out;
  // Works from the expansion flags, so it tells which rows should appear, whether or not they are
  // shown yet. A collapsed child is listed without its descendants, and nested nodes that were
  // left open reappear open.
  if (!node._expanded) return out;
  for (const auto& child : node._children) {
    out.push_back(child);
    auto below = willExposeDescendants(*child);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

// Works from the rows now on the stage rather than from the flags. With row levels 0, 1, 2, 1, 0,
// the first row owns the next three and the scan stops at the last. The root, at row -1 and level
// -1, gets all rows.
std::vector<UIOutlineNodePtr> UIOutlineViewController::didExposeDescendants(const UIOutlineNode& node) const {
  std::vector<UIOutlineNodePtr> out;
  const int row = rowOf(node);
  if (row < 0 && !node.isRoot()) return out;
  const auto shown = rows();
  for (std::size_t i = static_cast<std::size_t>(row + 1); i < shown.size(); ++i) {
    if (shown[i]->_level <= node._level) break;
    out.push_back(shown[i]);
  }
  return out;
}

// Expects the node to be linked to its parent but not yet shown. It starts below the parent and
// skips each earlier sibling with its shown descendants. With the parent in row 2 and two siblings
// ahead, the first showing three descendants, the result goes from 3 to 7 to 8.
int UIOutlineViewController::visibleIndexForNewNode(const UIOutlineNode& node) const {
  auto parent = node.parent();
  const auto shown = rows();
  int i = rowOf(*parent) + 1;
  for (int sibling = 0; sibling < node.index(); ++sibling) {
    // Stops at the end of the list or at the first row outside the parent's subtree, should fewer
    // siblings be shown than the tree holds.
    if (i >= static_cast<int>(shown.size()) || shown[i]->_level <= parent->_level) break;
    i += 1 + static_cast<int>(didExposeDescendants(*shown[i]).size());
  }
  return i;
}

void UIOutlineViewController::expand(const UIOutlineNodePtr& node) {
  if (!node || !idle() || node->_children.empty() || node->_expanded) return;
  // Set before the rows are collected, because willExposeDescendants returns nothing for a
  // collapsed node.
  node->_expanded = true;
  // A node inside a collapsed branch only remembers that it is open; its rows come when the branch
  // is expanded.
  if (!node->exposed()) return;
  // Marks the rows as revealed, not newly created. There is at least one to insert, because nodes
  // without children were turned away above.
  _theatreController->expansionInProgress = true;
  _theatreController->insert(willExposeDescendants(*node), {.index = rowOf(*node) + 1});
}

void UIOutlineViewController::collapse(const UIOutlineNodePtr& node) {
  if (!node || !idle() || node->_children.empty() || !node->_expanded) return;
  const auto shown = didExposeDescendants(*node);
  node->_expanded = false;
  if (shown.empty()) return;
  // Without rows to hide the flag would outlive the edit and silence later insertions.
  _theatreController->expansionInProgress = true;
  // The end of the range is exclusive: a node in row 4 with three shown descendants removes rows 5
  // to 7 by passing 5 and 8. Descendants keep their own flags, so expanding again restores the
  // nested state.
  const int from = rowOf(*node) + 1;
  _theatreController->_delete(from, from + static_cast<int>(shown.size()));
}

void UIOutlineViewController::toggleExpanded(const UIOutlineNodePtr& node) {
  if (!node || !idle() || node->_children.empty()) return;
  if (node->isRoot() || node->_expanded) {
    collapse(node);
  } else {
    expand(node);
  }
}

// Call it after the node is linked. Under an open parent the node's rows are inserted directly;
// under a collapsed one, expanding the parent brings the node along because it is already among
// the children. If the parent isn't shown, no rows change.
void UIOutlineViewController::show(const UIOutlineNodePtr& node) {
  auto parent = node->parent();
  if (!parent || !parent->exposed()) return;
  if (parent->isRoot() || parent->_expanded) {
    std::vector<UIOutlineNodePtr> shown{node};
    auto below = willExposeDescendants(*node);
    shown.insert(shown.end(), below.begin(), below.end());
    _theatreController->insert(shown, {.index = visibleIndexForNewNode(*node)});
  } else {
    expand(parent);
  }
}

// Call it while the node still has its row and level, as both determine the range. Row 3 with two
// shown descendants removes rows 3 to 5.
void UIOutlineViewController::hide(const UIOutlineNodePtr& node) {
  const int row = rowOf(*node);
  if (row < 0) return;
  _theatreController->_delete(row, row + 1 + static_cast<int>(didExposeDescendants(*node).size()));
}

// Node operations.

void UIOutlineViewController::_reparent(const UIOutlineNodePtr& node, const UIOutlineNodePtr& parent,
                                        std::optional<int> index) {
  int at = index.value_or(static_cast<int>(parent->_children.size()));
  if (auto old = node->parent()) {
    // Taking the node out shifts later siblings down by one. In A, B, C, D, moving A to index 2
    // means before C: the index becomes 1 and the result is B, A, C, D.
    if (old == parent && node->index() < at) --at;
    std::erase(old->_children, node);
    eraseOutlineItem(old->data->children, node->data.get());
  }
  // An index remembered by an undo entry may lie beyond the present children, so it is brought
  // into range.
  at = std::clamp(at, 0, static_cast<int>(parent->_children.size()));
  node->_parent = parent;
  node->_level = parent->_level + 1;
  parent->_children.insert(parent->_children.begin() + at, node);
  auto& items = parent->data->children;
  items.insert(items.begin() + std::min<std::size_t>(at, items.size()), node->data);
  // The whole subtree: a node put back by an undo brings its descendants with it.
  registerSubtree(node);
  // Parents come before children in descendants(), so each parent's level is already corrected
  // when it is read here.
  for (const auto& below : node->descendants()) below->_level = below->parent()->_level + 1;
  markDirty();
}

// Changes nodes and items only; rows are the business of hide. The node keeps its own children and
// data so that an undo can put the whole subtree back, and clearing its parent makes a second
// deleteNode do nothing.
void UIOutlineViewController::_delete(const UIOutlineNodePtr& node) {
  auto parent = node->parent();
  if (parent) {
    std::erase(parent->_children, node);
    eraseOutlineItem(parent->data->children, node->data.get());
  }
  _nodesByData.erase(node->data.get());
  for (const auto& below : node->descendants()) _nodesByData.erase(below->data.get());
  node->_parent.reset();
}

// Passes the root of the items being edited, which until the manager holds an edited outline is
// the copy made in the constructor.
void UIOutlineViewController::markDirty() { outlineManager.onOutlineViewDirty(_root->data); }

void UIOutlineViewController::_insert(const UIOutlineNodePtr& node, const UIOutlineNodePtr& parent, int index) {
  if (!idle()) return;
  // Linked first, because show computes the row from the node's index among its siblings.
  _reparent(node, parent, index);
  show(node);
  // Undoing calls deleteNode, which pushes "Remove", whose action calls _insert again. Each step
  // thus records its inverse. The entry holds the node, keeping it alive while it is out of the
  // tree.
  undoManager().push("Insert", [this, life = std::weak_ptr(_life), node](const std::string&) {
    if (!life.expired()) deleteNode(node);
    return outlineUndoDone();
  });
  markDirty();
}

void UIOutlineViewController::deleteNode(const UIOutlineNodePtr& node) {
  if (!node || node->isRoot() || !node->parent() || !idle()) return;
  // The rows go first, while the node's row can still be found and its level still matches the
  // list.
  hide(node);
  auto parent = node->parent();
  // Parent and index must be read before _delete, which clears the link that both come from.
  const int index = node->index();
  undoManager().push("Remove", [this, life = std::weak_ptr(_life), node, parent, index](const std::string&) {
    if (!life.expired()) _insert(node, parent, index);
    return outlineUndoDone();
  });
  _delete(node);
  // Cancelled, not committed: saving the text would rename a removed item and put another undo
  // entry on top of "Remove".
  if (_editingNode == node) endEditing(true);
  markDirty();
}

UIOutlineNodePtr UIOutlineViewController::create(const std::optional<std::string>& title,
                                                 const std::optional<Destination>& destination) {
  if (!idle() || _pendingNewNode) return nullptr;
  auto reference = selected();
  auto parent = reference && reference->parent() ? reference->parent() : _root;
  // Only a missing title opens the title field. An empty string counts as a title, and the
  // destination plays no part in the choice.
  return createFrom(outlineManager.createNode(parent->data.get(), title.value_or(""), nullptr, destination), !title);
}

UIOutlineNodePtr UIOutlineViewController::createFrom(OutlineItemPtr data, bool edit) {
  if (!idle() || _pendingNewNode) return nullptr;
  auto reference = selected();
  auto parent = reference && reference->parent() ? reference->parent() : _root;
  // Directly after the selected node, so a selection at index 2 gives 3; without one, the new node
  // becomes the root's first child.
  const int index = reference && reference->parent() ? reference->index() + 1 : 0;
  auto node = makeNode(std::move(data));
  // Shown by expanding its parent, the insertion is never reported: nothing may stay pending.
  const bool reported = parent->isRoot() || parent->_expanded;
  // Set before the insertion, since the container's report may arrive during the call or only with
  // a later frame.
  _pendingNewNode = node;
  _editAfterCreate = edit;
  _insert(node, parent, index);
  if (!reported && _pendingNewNode == node) {
    _pendingNewNode = nullptr;
    _editAfterCreate = true;
  }
  return node;
}

void UIOutlineViewController::_onTheatreDidInsert(int, const std::vector<UIOutlineNodePtr>& nodes) {
  // Insertions other than that of a pending new node, such as a deleted node put back by undo,
  // leave selection and editing alone.
  if (!_pendingNewNode || nodes.empty()) return;
  const UIOutlineNodePtr first = nodes.front();
  const bool edit = _editAfterCreate;
  // Cleared before startEditing, which for a pending node would only note the wish and return.
  _pendingNewNode = nullptr;
  _editAfterCreate = true;
  selectItem(first);
  if (edit) startEditing(first);
}

// Title editing.

void UIOutlineViewController::startEditing(const UIOutlineNodePtr& node) {
  if (!node || node->isRoot()) return;
  // A new node's row may still wait for the frame that measures it; selecting the row as it
  // arrives would end a rename started now, so the rename starts then.
  if (node == _pendingNewNode) {
    _editAfterCreate = true;
    return;
  }
  if (_editingNode) endEditing();
  auto* view = dynamic_cast<Theatre*>(_theatreController->view());
  if (view && view->hasPerformedValidDrag()) return;
  _editingNode = node;
  selectItem(node);
  auto value = ui::TextEditingValue::fromUtf8(node->data->title);
  // Selects the whole title so that typing replaces it. The length comes from the converted text,
  // as the UTF-8 title can have a different count.
  value.selection = {0, static_cast<int>(value.text.size())};
  _editController = std::make_unique<ui::TextEditingController>(std::move(value));
  // The focus listener ignores this rename until the field has taken focus.
  _editorHadFocus = false;
  rebuild();
}

void UIOutlineViewController::endEditing(bool cancel) {
  if (!_editingNode) return;
  // Cleared first, so that a nested call, for example from the focus listener as the focus moves
  // below, returns at once and the title is saved a single time.
  const UIOutlineNodePtr node = std::exchange(_editingNode, nullptr);
  const std::string text = _editController ? _editController->text() : node->data->title;
  const bool hadFocus = _editorFocusNode.hasFocus();
  // The field that shows it lets go of it only when the row rebuilds.
  if (_editController) _retiredEditControllers.push_back(std::move(_editController));
  if (!cancel) updateLabel(node->data, text);
  rebuild();
  // The list takes the keyboard back only if the field still had it. When the rename ended because
  // focus went elsewhere, it stays there.
  if (hadFocus) _theatreController->_requestFocus();
  auto* view = dynamic_cast<Theatre*>(_theatreController->view());
  if (view && view->mounted()) {
    ui::WidgetsBinding::of(view->context()).addPostFrameCallback([this, life = std::weak_ptr(_life)](ui::Duration) {
      // By then the row has been built without the field, so the old controllers can go. If
      // another rename has begun, they are kept until it ends.
      if (!life.expired() && !_editingNode) _retiredEditControllers.clear();
    });
  } else {
    _retiredEditControllers.clear();
  }
}

void UIOutlineViewController::updateLabel(const OutlineItemPtr& data, const std::string& text) {
  // Leaving a title as it was adds no undo entry and doesn't mark the outline changed.
  if (text == data->title) return;
  // Renaming "A" to "B" stores "A" in the entry. Undoing it swaps the titles back and pushes an
  // entry that holds "B".
  std::string old = std::exchange(data->title, text);
  undoManager().push("Update Outline", [this, life = std::weak_ptr(_life), data, old](const std::string&) {
    if (!life.expired()) {
      updateLabel(data, old);
      // endEditing rebuilds the rows itself after a rename, but a replayed entry doesn't pass
      // through it.
      rebuild();
    }
    return outlineUndoDone();
  });
  markDirty();
}

ui::WidgetRef UIOutlineViewController::buildEditor(ui::BuildContext& context) {
  // Lets a row ask for the editor when no rename is running; it gets an empty box.
  if (!_editController) return ui::SizedBox({});
  const ThemeData& theme = Theme::of(context);
  return ui::Container({
      .color = theme.colorScheme.background,
      .child = ui::Center({.child = ui::TextField({
                               .controller = _editController.get(),
                               .focusNode = &_editorFocusNode,
                               .style = ui::TextStyle{.fontSize = 14},
                               .maxLines = 3,
                               .autofocus = true,
                               .textInputAction = ui::TextInputAction::newline,
                               .padding = ui::EdgeInsets::symmetric(2, 1),
                               .borderColor = ui::Colors::transparent,
                               .focusedBorderColor = ui::Colors::transparent,
                               .fillColor = theme.colorScheme.background,
                               .borderRadius = 0,
                               .onSubmitted = [this](const std::string&) { endEditing(); },
                           })}),
  });
}

// Clipboard.

void UIOutlineViewController::copy() {
  auto node = selected();
  if (!node) return;
  UIClipboard::setData(std::make_shared<UIClipboardData>(std::nullopt, std::make_shared<OutlineClipboardEntry>(node)));
}

void UIOutlineViewController::cut() {
  auto node = selected();
  if (!node) return;
  copy();
  deleteNode(node);
}

ui::Future<void> UIOutlineViewController::paste() { return pasteInto(this, _life); }

ui::Future<void> UIOutlineViewController::pasteInto(UIOutlineViewController* self, std::shared_ptr<int> life) {
  std::weak_ptr<int> alive = life;
  // The parameter lives as long as the suspended coroutine. Unless released here, it would keep
  // the count above zero and `alive` could never report that the controller is gone.
  life.reset();
  std::shared_ptr<UIClipboardData> entry = co_await UIClipboard::getData();
  // Nothing before this check may use `self`, because the controller can be destroyed while the
  // clipboard is being read.
  if (alive.expired() || !entry) co_return;
  if (auto* copied = dynamic_cast<OutlineClipboardEntry*>(entry->object.get()); copied && copied->node) {
    // The copied node's item is the model for a new one, so pasting twice gives two separate
    // nodes. The title field stays closed.
    self->createFrom(self->outlineManager.createNode(nullptr, "", copied->node->data.get(), std::nullopt), false);
    co_return;
  }
  // An object without a text form (an element of a page, say) makes no nameless node.
  std::optional<std::string> text = entry->object ? entry->object->textForm() : entry->text;
  if (!text) co_return;
  auto reference = self->selected();
  auto parent = reference && reference->parent() ? reference->parent() : self->_root;
  self->createFrom(self->outlineManager.createNode(parent->data.get(), *text, nullptr, std::nullopt), false);
}

// Commands and the container's callbacks.

bool UIOutlineViewController::_handleIntent(const ui::Intent& intent) {
  // The owner goes first, and by returning true it suppresses the outline's own handling.
  if (onIntent && onIntent(intent)) return true;
  if (dynamic_cast<const DeleteIntent*>(&intent)) {
    auto node = selected();
    if (!node) return false;
    deleteNode(node);
    return true;
  }
  if (dynamic_cast<const PasteIntent*>(&intent)) {
    ui::unawaited(paste());
    return true;
  }
  if (dynamic_cast<const CopyIntent*>(&intent)) {
    copy();
    return true;
  }
  if (dynamic_cast<const CutIntent*>(&intent)) {
    cut();
    return true;
  }
  if (const auto* directional = dynamic_cast<const ui::DirectionalFocusIntent*>(&intent)) {
    auto node = selected();
    if (!node) return false;
    if (directional->direction == ui::TraversalDirection::left) {
      // Reported as handled even if there is nothing to collapse, so the left arrow never moves
      // the focus; the right arrow works likewise. Other directions are left to the caller.
      collapse(node);
      return true;
    }
    if (directional->direction == ui::TraversalDirection::right) {
      expand(node);
      return true;
    }
    return false;
  }
  // Claimed without doing anything, which keeps the focus from moving on.
  if (dynamic_cast<const ui::NextFocusIntent*>(&intent)) return true;
  if (dynamic_cast<const ui::ActivateIntent*>(&intent)) {
    if (auto node = selected()) startEditing(node);
    return true;
  }
  return false;
}

double UIOutlineViewController::_getItemIndent(const UIOutlineNode& node) {
  const int level = node.level();
  // Level 0 is flush, level 1 is indented by 20 + 16 = 36, and level 2 by 40 + 16 = 56: the extra
  // 16 is added once, not per level.
  return level * kIndentStep + (level > 0 ? kNestedIndent : 0);
}

std::optional<std::vector<UIOutlineNodePtr>> UIOutlineViewController::_getCollapsedDescendants(
    const UIOutlineNodePtr& node) {
  if (!node || node->isRoot() || node->_expanded) return std::nullopt;
  // Not a mere query: it opens the node and leaves inserting the returned rows to the caller. A
  // node without children yields an empty list, not nullopt, and counts as expanded from then on.
  node->_expanded = true;
  return willExposeDescendants(*node);
}

std::vector<UIOutlineNodePtr> UIOutlineViewController::_getDescendantsForDraggingItem(const UIOutlineNodePtr& node) const {
  return didExposeDescendants(*node);
}

void UIOutlineViewController::_onWillReorderByDragging(const theatre::Position& position,
                                                       const std::vector<UIOutlineNodePtr>& nodes) {
  // A replayed "Reorder" entry moves the rows and then calls reparentByDrop itself; acting here as
  // well would move the node twice.
  if (nodes.empty() || undoManager().isUndoing() || undoManager().isRedoing()) return;
  // Only the first node is relinked. Its descendants stay attached to it and move along.
  reparentByDrop(nodes.front(), position);
}

void UIOutlineViewController::reparentByDrop(const UIOutlineNodePtr& node, const theatre::Position& position) {
  auto oldParent = node->parent();
  auto target = position.item ? position.item.as<UIOutlineNodePtr>() : nullptr;
  if (!oldParent || !target) return;
  // Where the node goes back to: relative to its old neighbours, or onto its parent as only child.
  theatre::Position back;
  // The way back is noted before the move, while the old neighbours are still in place. In A, B,
  // C, moving C records "after B" and moving A records "before B".
  const int oldIndex = node->index();
  if (oldParent->_children.size() == 1) {
    back = {TheatreControllerType::wrap(oldParent), theatre::Affinity::center};
  } else if (oldIndex > 0) {
    back = {TheatreControllerType::wrap(oldParent->_children[oldIndex - 1]), theatre::Affinity::end};
  } else {
    back = {TheatreControllerType::wrap(oldParent->_children[oldIndex + 1]), theatre::Affinity::start};
  }
  UIOutlineNodePtr newParent;
  int index = 0;
  if (position.affinity == theatre::Affinity::center) {
    newParent = target;
  } else {
    newParent = target->parent();
    if (!newParent) return;
    // For a target at index 2, dropping before it gives 2 and after it 3. _reparent makes the
    // correction when the node comes from earlier in the same list.
    index = target->index() + (position.affinity == theatre::Affinity::start ? 0 : 1);
  }
  _reparent(node, newParent, index);
  undoManager().push("Reorder", [this, life = std::weak_ptr(_life), node, oldParent, back](const std::string&) {
    if (life.expired()) return outlineUndoDone();
    // Tells whether the node will have a row once it is back; its old parent may have been
    // collapsed or hidden since.
    const bool open = oldParent->isRoot() || (oldParent->exposed() && oldParent->_expanded);
    std::optional<theatre::Position> rowTarget;
    std::vector<UIOutlineNodePtr> toShow;
    if (open) {
      toShow.push_back(node);
      auto below = willExposeDescendants(*node);
      toShow.insert(toShow.end(), below.begin(), below.end());
      rowTarget = back;
      auto anchor = back.item.as<UIOutlineNodePtr>();
      if (back.affinity == theatre::Affinity::end && anchor->_expanded && !anchor->_children.empty()) {
        auto shown = didExposeDescendants(*anchor);
        // "After" an open neighbour means after its whole shown subtree. If it is in row 1 with
        // two shown descendants, the target is row 3, as otherwise the node would land between it
        // and its children.
        if (!shown.empty()) rowTarget = theatre::Position{TheatreControllerType::wrap(shown.back()), theatre::Affinity::end};
      }
    }
    std::vector<UIOutlineNodePtr> rows;
    if (rowOf(*node) >= 0) {
      rows.push_back(node);
      auto below = didExposeDescendants(*node);
      rows.insert(rows.end(), below.begin(), below.end());
    }
    // Rows shown now and a visible destination make a move; only a visible destination makes an
    // insertion, only shown rows a removal. With neither, just the tree changes.
    if (!rows.empty() && rowTarget) {
      _theatreController->_reorderInternal(*rowTarget, _theatreController->itemsLoaderForData(TheatreControllerType::wrap(rows)));
    } else if (rowTarget) {
      // The only child goes back onto its parent: right below the parent's row.
      int at = _theatreController->_positionToIndex(rowTarget);
      // The root has no row to be placed below, so its only child goes to the top.
      if (rowTarget->item.as<UIOutlineNodePtr>()->isRoot()) at = 0;
      _theatreController->insert(toShow, {.index = at});
    } else if (!rows.empty()) {
      const int from = rowOf(*node);
      _theatreController->_delete(from, from + static_cast<int>(rows.size()));
    }
    // Comes last because the row ranges above depend on the levels that _reparent rewrites. It
    // also pushes the entry that reverses this one.
    reparentByDrop(node, back);
    return outlineUndoDone();
  });
}

// The view.

ui::WidgetRef UIOutlineView(UIOutlineViewProps props) {
  UIOutlineViewController* controller = props.controller;
  return ui::make<TheatreWidget>(TheatreWidgetProps{
      .controller = &controller->theatreController(),
      .itemBuilder =
          [controller, builder = std::move(props.itemBuilder)](ui::BuildContext& context, int, const theatre::Data& item) {
            const auto& node = item.as<UIOutlineNodePtr>();
            // Compared anew at each build, so a rebuild is enough to switch a row between its
            // title and its editor.
            return builder(context, node, node == controller->editingNode());
          },
      .key = props.key,
  });
}

}  // namespace vellora
