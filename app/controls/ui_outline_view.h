// The editable tree of a document's outline: a vertical container list in tree mode whose rows are
// the nodes whose ancestors are all expanded, depth first, indented by level. The user expands and
// collapses nodes, renames them in place, creates, deletes, cuts, copies, pastes and drags them
// (onto a node makes it the node's first child); every change is undoable on the undo manager
// given and is reported to the outline manager. The owner builds the rows and may take commands
// and selections first.
//
//   UIOutlineViewController outline(manager, &focusScope, onIntent, document.undoManager());
//   outline.onWillSelect = [](const UIOutlineNodePtr& node, UISelectionChangedCause cause) { ... };
//   UIOutlineView({.controller = &outline,
//                  .itemBuilder = [](ui::BuildContext& context, const UIOutlineNodePtr& node, bool editing) {
//                    return editing ? outline.buildEditor(context) : ...; }});
//
// The outline manager must have loaded its outline before the controller is made. Built into the
// document library (app_pdf), beside the outline item it edits.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/logger.h"
#include "app/base/ui_clipboard.h"
#include "app/controls/container/theatre_controller.h"
#include "app/controls/container/theatre_widget.h"
#include "app/pdf/outline_manager.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

class UIOutlineViewController;
class UIOutlineNode;
using UIOutlineNodePtr = std::shared_ptr<UIOutlineNode>;
// A node's data: the document outline's item (title, destination, child items).
using UIOutlineNodeData = OutlineItem;

class UIOutlineNode final : public std::enable_shared_from_this<UIOutlineNode> {
public:
  UIOutlineNode(UIOutlineViewController& controller, OutlineItemPtr data) : controller(&controller), data(std::move(data)) {}

  UIOutlineViewController* const controller;
  const OutlineItemPtr data;

  const std::vector<UIOutlineNodePtr>& children() const { return _children; }
  // None for the root and for a node taken out of the tree.
  UIOutlineNodePtr parent() const { return _parent.lock(); }
  // -1 for the root, its parent's plus one otherwise.
  int level() const { return _level; }
  bool expanded() const { return _expanded; }

  // The position among the parent's children; 0 for the root.
  int index() const;
  bool isRoot() const;
  // The root, or a node shown as a row.
  bool exposed() const;
  // The container's primary selection.
  bool selected() const;
  // All descendants, depth first, parents before children.
  std::vector<UIOutlineNodePtr> descendants() const;
  // Tells the outline manager that the outline changed.
  void markDirty() const;
  // "[L1-0][title][E](kids: 2)"
  std::string toString() const;

private:
  friend class UIOutlineViewController;
  std::vector<UIOutlineNodePtr> _children;
  std::weak_ptr<UIOutlineNode> _parent;
  int _level = -1;
  bool _expanded = false;
};

}  // namespace vellora

namespace vellora::theatre::detail {
// Rows of the outline read as their node in the container's log lines.
template <>
inline std::string textOf<UIOutlineNodePtr>(const UIOutlineNodePtr& node) {
  return node ? node->toString() : "null";
}
}  // namespace vellora::theatre::detail

namespace vellora {

class UIOutlineViewController : public Logging {
public:
  using TheatreControllerType = TheatreController<UIOutlineNodePtr>;
  using IntentHandler = std::function<bool(const ui::Intent&)>;
  using WillSelect = std::function<void(const UIOutlineNodePtr&, UISelectionChangedCause)>;

  static constexpr double kIndentStep = 20;
  static constexpr double kNestedIndent = 16;

  // `focusNode` is the outline's focus scope (the owner's); `onIntent` sees every command first;
  // `undoManager` (the document's) must outlive the controller.
  UIOutlineViewController(OutlineManager& outlineManager, ui::FocusScopeNode* focusNode, IntentHandler onIntent,
                          UndoManager& undoManager);
  ~UIOutlineViewController() override;
  UIOutlineViewController(const UIOutlineViewController&) = delete;
  UIOutlineViewController& operator=(const UIOutlineViewController&) = delete;

  OutlineManager& outlineManager;
  IntentHandler onIntent;
  WillSelect onWillSelect;

  TheatreControllerType& theatreController() const { return *_theatreController; }
  UndoManager& undoManager() const { return _theatreController->undoManager(); }
  const UIOutlineNodePtr& root() const { return _root; }

  // Queries.
  bool isEmpty() const { return _root->_children.empty(); }
  bool hasFocus() const { return _theatreController->hasFocus(); }
  UIOutlineNodePtr selected() const;
  UIOutlineNodePtr find(const OutlineItem* data) const;
  std::optional<ui::Rect> getNodeGlobalRect(const UIOutlineNodePtr& node) const;
  // The shown rows, top to bottom.
  std::vector<UIOutlineNodePtr> rows() const { return _theatreController->items(); }
  // The stage plays no animation and no edit is on its way.
  bool idle() const { return !_theatreController->immutable(); }

  // Selection.
  void selectItem(const UIOutlineNodePtr& node, UISelectionChangedCause cause = UISelectionChangedCause::programmatically);
  // Selects without telling the owner and without taking keyboard focus.
  void selectNoCallback(const UIOutlineNodePtr& node);

  // Expansion; each acts only while idle and on a node with children.
  void expand(const UIOutlineNodePtr& node);
  void collapse(const UIOutlineNodePtr& node);
  void toggleExpanded(const UIOutlineNodePtr& node);

  // Editing.
  const UIOutlineNodePtr& editingNode() const { return _editingNode; }
  ui::TextEditingController* editController() const { return _editController.get(); }
  ui::FocusNode& editorFocusNode() { return _editorFocusNode; }
  void startEditing(const UIOutlineNodePtr& node);
  void endEditing(bool cancel = false);
  // The title field of the node being renamed.
  ui::WidgetRef buildEditor(ui::BuildContext& context);
  // A node after the selected one (first under the root without a selection). Without title and
  // destination its title field opens once it is shown. The new node, or none when refused.
  UIOutlineNodePtr create(const std::optional<std::string>& title = std::nullopt,
                          const std::optional<Destination>& destination = std::nullopt);
  void deleteNode(const UIOutlineNodePtr& node);
  void copy();
  void cut();
  // Reads the application clipboard: a copied node pastes a copy of its item, text a node of
  // that title. Completes once the node is created (or nothing was there).
  ui::Future<void> paste();

  // Callbacks of the container.
  bool _handleIntent(const ui::Intent& intent);
  static double _getItemIndent(const UIOutlineNode& node);
  std::optional<std::vector<UIOutlineNodePtr>> _getCollapsedDescendants(const UIOutlineNodePtr& node);
  std::vector<UIOutlineNodePtr> _getDescendantsForDraggingItem(const UIOutlineNodePtr& node) const;
  void _onWillReorderByDragging(const theatre::Position& position, const std::vector<UIOutlineNodePtr>& nodes);
  void _willSelect(const std::optional<UIOutlineNodePtr>& node, UISelectionChangedCause cause);
  void _onTheatreDidInsert(int index, const std::vector<UIOutlineNodePtr>& nodes);

  // Node operations.
  void _reparent(const UIOutlineNodePtr& node, const UIOutlineNodePtr& parent, std::optional<int> index);
  void _delete(const UIOutlineNodePtr& node);
  void markDirty();

private:
  UIOutlineNodePtr makeNode(OutlineItemPtr data);
  void loadChildren(const UIOutlineNodePtr& parent);
  void registerSubtree(const UIOutlineNodePtr& node);
  int rowOf(const UIOutlineNode& node) const;
  std::vector<UIOutlineNodePtr> willExposeDescendants(const UIOutlineNode& node) const;
  std::vector<UIOutlineNodePtr> didExposeDescendants(const UIOutlineNode& node) const;
  int visibleIndexForNewNode(const UIOutlineNode& node) const;
  void show(const UIOutlineNodePtr& node);
  void hide(const UIOutlineNodePtr& node);
  void _insert(const UIOutlineNodePtr& node, const UIOutlineNodePtr& parent, int index);
  UIOutlineNodePtr createFrom(OutlineItemPtr data, bool edit);
  void updateLabel(const OutlineItemPtr& data, const std::string& text);
  void reparentByDrop(const UIOutlineNodePtr& node, const theatre::Position& position);
  void rebuild();
  static ui::Future<void> pasteInto(UIOutlineViewController* self, std::shared_ptr<int> life);

  UIOutlineNodePtr _root;
  std::unordered_map<const OutlineItem*, UIOutlineNodePtr> _nodesByData;
  std::unique_ptr<TheatreControllerType> _theatreController;
  bool _selectingWithoutCallback = false;
  UIOutlineNodePtr _pendingNewNode;
  bool _editAfterCreate = true;
  UIOutlineNodePtr _editingNode;
  std::unique_ptr<ui::TextEditingController> _editController;
  std::vector<std::unique_ptr<ui::TextEditingController>> _retiredEditControllers;
  ui::FocusNode _editorFocusNode;
  bool _editorHadFocus = false;
  int _undoGuard = 0;
  std::shared_ptr<int> _life = std::make_shared<int>(0);  // undo entries and pastes check it
};

using UIOutlineItemBuilder = std::function<ui::WidgetRef(ui::BuildContext&, const UIOutlineNodePtr& node, bool editing)>;

struct UIOutlineViewProps {
  UIOutlineViewController* controller = nullptr;  // outlives the view
  UIOutlineItemBuilder itemBuilder;
  ui::Key key;
};
ui::WidgetRef UIOutlineView(UIOutlineViewProps props);

}  // namespace vellora
