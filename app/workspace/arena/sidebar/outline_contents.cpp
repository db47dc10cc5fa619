/*
 * Builds the bookmark tree panel and keeps its selection in step with the part of the document in
 * view. Nothing but an empty focus scope is shown until the outline manager reports its bookmarks
 * loaded; then the controller, the viewport listener and an index of bookmarks sorted by height
 * are set up once. View movement goes through that index to select a row without moving the view,
 * while a user's selection goes the other way and moves the view. Edits from the toolbar or the
 * text selection change the tree through the controller and then rebuild the index. Work that
 * outlives a call, in timers and coroutines, checks a shared flag before it touches the state.
 */
#include "app/workspace/arena/sidebar/outline_contents.h"

#include <algorithm>

#include "app/base/string_ex.h"
#include "app/controls/my_button.h"
#include "app/controls/ui_outline_view.h"
#include "app/l10n/app_localizations.h"
#include "app/menu/native_menu.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/outline_manager.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport_position_listener.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/goto/page_locator.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

// The context menu's commands; each acts on the node the menu was opened on.
class OutlineRenameIntent final : public ui::Intent {};
class OutlineChangeDestinationIntent final : public ui::Intent {};
class OutlineDeleteIntent final : public ui::Intent {};

// One bookmark and where its destination lies in document coordinates, so that bookmarks of
// different pages can be compared by height alone.
struct OutlineIndexEntry {
  const OutlineItem* item;
  Offset position;
};

// The tree itself belongs to the controller; this state adds the position index, the marked row of
// an open context menu and the wiring to the editor and the sidebar.
class OutlineContentsState final : public SidebarState<OutlineContents> {
  bool _initialised = false;
  // Null until the manager has loaded, so code that can run earlier has to test it.
  std::unique_ptr<UIOutlineViewController> _controller;
  // Stays null when the editor has no viewport at the time of initialise(); the panel then works
  // without following the view.
  std::unique_ptr<PDFViewportPositionListener> _positionListener;
  // Ordered by the vertical position, which the early exit of the lookup relies on. The item
  // pointers own nothing; here they only serve to find the node again through the controller.
  std::vector<OutlineIndexEntry> _index;
  // The node whose row is framed while its context menu is pending or open; it may differ from the
  // selected node.
  UIOutlineNodePtr _contextMenuTarget;
  ui::Subscription _managerSubscription, _requestsSubscription;
  // The last value of the sidebar's request counter that was acted on.
  int _requestsSeen = 0;
  // Copied into timers and coroutines, so the flag outlives this object. They must read it before
  // using any member, since dispose() may have run while they waited.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  OutlineManager* manager() const { return editor().outlineManager(); }

  // Loading is started but not waited for. The subscription catches a load that ends later, and
  // the direct check() catches an outline that was loaded already and may send no further
  // notification.
  void initState() override {
    SidebarState::initState();
    if (OutlineManager* outline = manager()) {
      ui::unawaited(outline->ensureLoaded());
      _managerSubscription = outline->listen([this] { check(); });
    }
    check();
  }

  // The flag drops first, so that callbacks still queued find it false; the subscriptions and the
  // viewport listener, whose callbacks capture this object, end before the base class is torn
  // down.
  void dispose() override {
    *_alive = false;
    _managerSubscription.cancel();
    _requestsSubscription.cancel();
    if (_positionListener) _positionListener->dispose();
    _positionListener.reset();
    SidebarState::dispose();
  }

  // Runs on each notification of the manager, but the flag lets only the first one after loading
  // set the panel up.
  void check() {
    if (!_initialised && manager() && manager()->loaded()) initialise();
  }

  // Runs once. The controller has to exist before the index is built from its root, and the index
  // before the first selection is looked up in it.
  void initialise() {
    _initialised = true;
    _controller = std::make_unique<UIOutlineViewController>(
        *manager(), &focusNode(), [this](const ui::Intent& intent) { return handleIntentFromCollectionView(intent); },
        workspace().undo());
    _controller->onWillSelect = [this](const UIOutlineNodePtr& node, UISelectionChangedCause cause) {
      onWillSelect(node, cause);
    };
    // The condition given to the listener limits following to the time this tab is active in a
    // visible sidebar; build() asks it to apply what was put off meanwhile.
    if (PDFViewport* viewport = editor().viewport()) {
      _positionListener = std::make_unique<PDFViewportPositionListener>(
          *viewport, "Outlines", [this] { return active() && sidebar().visible(); },
          [this] { selectProperItemReflectViewportPosition(); });
    }
    indexItems();
    selectProperItemReflectViewportPosition();
    // Requests counted up to now are taken as seen; only a later increase adds a bookmark.
    _requestsSeen = sidebar().outlineItemRequests();
    _requestsSubscription = sidebar().listen([this] {
      // The sidebar also notifies of other changes, such as its width or tab. With 3 seen, a
      // notification that still reads 3 is ignored and one that reads 4 adds a bookmark.
      if (sidebar().outlineItemRequests() == _requestsSeen) return;
      _requestsSeen = sidebar().outlineItemRequests();
      addItemFromSelection();
    });
    if (mounted()) setState({});
  }

  void followView() override {
    if (_initialised) selectProperItemReflectViewportPosition();
  }

  // The position index.

  Offset positionOf(const OutlineItem& item) const {
    if (!item.destination || item.destination->page < 0) return {};
    PDFPage* page = editor().getPageAtIndex(item.destination->page);
    PDFViewport* viewport = editor().viewport();
    if (!page || !viewport) return {};
    return viewport->pageToDocument(item.destination->offset, *page);
  }

  // Walks the tree parent first, then the children in order, the root included; the stable sort
  // keeps this order among entries of equal height.
  void indexItemsInternal(const UIOutlineNodePtr& node) {
    _index.push_back({node->data.get(), positionOf(*node->data)});
    for (const UIOutlineNodePtr& child : node->children()) indexItemsInternal(child);
  }

  // Must run again after bookmarks are added, removed or retargeted, because the entries are a
  // snapshot of both the tree and the positions.
  void indexItems() {
    _index.clear();
    if (!_controller) return;
    indexItemsInternal(_controller->root());
    std::stable_sort(_index.begin(), _index.end(),
                     [](const OutlineIndexEntry& a, const OutlineIndexEntry& b) { return a.position.dy < b.position.dy; });
  }

  // Finds the last bookmark at or above y. With entries at 100, 400 and 900, a y of 650 gives the
  // one at 400, and a y of 50 gives null. Among entries of equal height the last one wins, so a
  // chapter whose first section starts at the same place yields to that section.
  const OutlineItem* getProperItemForPositionY(double y) const {
    const OutlineItem* found = nullptr;
    for (const OutlineIndexEntry& entry : _index) {
      if (entry.position.dy > y) break;
      found = entry.item;
    }
    return found;
  }

  // Selects the row that stands for height y. When no bookmark lies at or above y, or the node is
  // no longer found, the selection stays as it is.
  void selectProperItemForPositionY(double y) {
    const OutlineItem* item = getProperItemForPositionY(y);
    if (!item || !_controller) return;
    UIOutlineNodePtr node = _controller->find(item);
    if (!node) return;
    // A bookmark inside a collapsed chapter is stood for by the chapter's row.
    while (!node->exposed() && node->parent()) node = node->parent();
    // The climb can end at a topmost node that is not exposed either; then there is no row to
    // select.
    if (!node->exposed()) return;
    // The root has no row of its own, so reaching it clears the selection.
    const UIOutlineNodePtr target = node->isRoot() ? nullptr : node;
    if (target != _controller->selected()) _controller->selectNoCallback(target);
  }

  // The viewport reports every frame: only a new selection redraws the page.
  void selectProperItemReflectViewportPosition() {
    if (!_controller) return;
    const UIOutlineNodePtr before = _controller->selected();
    if (PDFViewport* viewport = editor().viewport()) selectProperItemForPositionY(viewport->documentPosition().dy);
    if (_controller->selected() != before && mounted()) setState({});
  }

  // Positions come first, since the selection and the rows depend on them; call it after an edit
  // of the tree or of a destination.
  void onDataChanged() {
    indexItems();
    if (mounted()) setState({});
  }

  // Hooks of the outline view.

  void onWillSelect(const UIOutlineNodePtr& node, UISelectionChangedCause cause) {
    if (cause == UISelectionChangedCause::user && node && node->data->destination && editor().success()) {
      // The view is about to move there: the selection must not be recomputed from where it lands.
      if (_positionListener) _positionListener->ignoreNext = true;
      workspace().goToDestination(*node->data->destination);
    }
    if (mounted()) setState({});
  }

  // Dismissing the list or moving on to the next focus hands the keyboard back to the document;
  // other intents are reported as not handled and left to the outline view.
  bool handleIntentFromCollectionView(const ui::Intent& intent) {
    if (dynamic_cast<const ui::DismissIntent*>(&intent) || dynamic_cast<const ui::NextFocusIntent*>(&intent)) {
      editor().requestFocus();
      return true;
    }
    return false;
  }

  // Editing.

  UIOutlineNodePtr create(const std::optional<std::string>& text, const std::optional<Destination>& destination) {
    if (!_controller) return nullptr;
    std::optional<std::string> title;
    if (text) title = trimmed(*text);
    UIOutlineNodePtr node = _controller->create(title, destination);
    onDataChanged();
    return node;
  }

  // Needs a controller, which the toolbar's path guarantees by going through withSelected().
  void deleteNode(const UIOutlineNodePtr& node) {
    _controller->deleteNode(node);
    onDataChanged();
  }

  void edit(const UIOutlineNodePtr& node) { _controller->startEditing(node); }

  void chooseDestination(const UIOutlineNodePtr& node) { ui::unawaited(runChooseDestination(node)); }

  // Takes the node by value, because the coroutine keeps its own copy while the dialog is open and
  // the caller's reference may be gone by then.
  ui::Future<void> runChooseDestination(UIOutlineNodePtr node) {
    auto alive = _alive;
    std::optional<Destination> picked =
        mounted() ? co_await showPageLocatorDialog(editor(), node->data->destination, context())
                  : co_await showPageLocatorDialog(editor(), node->data->destination);
    // Tests the flag before any member is used; a cancelled dialog gives no destination and leaves
    // the bookmark untouched.
    if (!*alive || !picked) co_return;
    node->data->destination = *picked;
    // The new destination is stored before the node is marked as changed, and the index is rebuilt
    // last because the bookmark may now sort elsewhere.
    node->markDirty();
    onDataChanged();
  }

  template <class Operation>
  void withSelected(Operation operation) {
    if (!_controller) return;
    if (UIOutlineNodePtr node = _controller->selected()) operation(node);
  }

  // Answers a request counted by the sidebar. The bookmark is made in a later turn of the event
  // loop, not inside the sidebar's notification, so the panel may be disposed of in between and
  // the timer tests the flag.
  void addItemFromSelection() {
    if (!mounted() || !_controller) return;
    selectProperItemReflectViewportPosition();
    auto alive = _alive;
    ui::EventLoop::require().addTimer(std::chrono::milliseconds(0), [this, alive] {
      if (*alive) ui::unawaited(createFromSelection());
    });
  }

  // Makes a bookmark at the top left corner of the selected text, titled with that text, and then
  // opens its title for editing.
  ui::Future<void> createFromSelection() {
    auto alive = _alive;
    const TextSelectionDetails details = co_await editor().currentTextSelectionDetails();
    if (!*alive || !_controller) co_return;
    // For a selection over several pages, the first page and the corner on it become the
    // destination; without such a page or a viewport nothing is added.
    const int pageIndex = details.firstPage();
    PDFPage* page = editor().getPageAtIndex(pageIndex);
    PDFViewport* viewport = editor().viewport();
    if (!page || !viewport) co_return;
    const Offset corner = details.enclosedRect().topLeft();
    // The new bookmark goes after the one that covers the selection.
    selectProperItemForPositionY(viewport->pageToDocument(corner, *page).dy);
    const UIOutlineNodePtr node = create(details.text, Destination{.page = pageIndex, .offset = corner, .zoom = 1, .fit = true});
    if (!node) co_return;
    // The new node, even while its row is still on its way and another one is selected; a node
    // removed meanwhile has no parent.
    ui::EventLoop::require().addTimer(OutlineContents::kRenameDelay, [this, alive, pageIndex, node] {
      if (!*alive || !mounted() || !_controller || !node->parent() || !editor().getPageAtIndex(pageIndex)) return;
      edit(node);
    });
  }

  // Rows.

  void onSelectNodeByUser(const UIOutlineNodePtr& node) {
    if (node == _controller->selected() && !_controller->editingNode()) {
      edit(node);
      return;
    }
    _controller->selectItem(node, UISelectionChangedCause::user);
  }

  // Marks the row at once and opens the menu after kContextMenuDelay, which leaves time for the
  // frame around the row to be drawn.
  void openContextMenu(const UIOutlineNodePtr& node, Offset globalPosition) {
    _contextMenuTarget = node;
    setState({});
    auto alive = _alive;
    ui::EventLoop::require().addTimer(OutlineContents::kContextMenuDelay, [this, alive, node, globalPosition] {
      if (*alive && mounted()) ui::unawaited(showContextMenu(globalPosition, node));
    });
  }

  // Waits until the menu has closed, then removes the mark from the row. The node is held by value
  // across that wait.
  ui::Future<void> showContextMenu(Offset globalPosition, UIOutlineNodePtr node) {
    auto alive = _alive;
    const AppLocalizations& texts = editor().localizations();
    const auto entry = [&texts](const char* key, ui::IntentRef intent) {
      return NativeMenuItemData{.label = std::string(texts.getString(key)), .intent = std::move(intent)};
    };
    NativeMenuData menu{.items = {entry("rename", std::make_shared<OutlineRenameIntent>()),
                                  entry("changeDestination", std::make_shared<OutlineChangeDestinationIntent>()),
                                  NativeMenuItemData::divider(), entry("remove", std::make_shared<OutlineDeleteIntent>())}};
    // Wraps an operation on a node into a command without arguments, bound to the node under the
    // pointer and not to the selection, and does nothing once the panel is disposed of.
    const auto onNode = [this, alive, node](auto operation) {
      return [this, alive, node, operation] {
        if (*alive && _controller) operation(node);
      };
    };
    ui::ActionMap actions{
        menuAction<OutlineRenameIntent>(onNode([this](const UIOutlineNodePtr& n) { edit(n); })),
        menuAction<OutlineChangeDestinationIntent>(onNode([this](const UIOutlineNodePtr& n) { chooseDestination(n); })),
        menuAction<OutlineDeleteIntent>(onNode([this](const UIOutlineNodePtr& n) { _controller->deleteNode(n); })),
    };
    co_await win().popupNativeMenu(&context(), globalPosition, std::move(menu), std::move(actions));
    if (!*alive) co_return;
    _contextMenuTarget = nullptr;
    if (mounted()) setState({});
  }

  // Builds a row from left to right: indent, arrow, then title or title editor.
  ui::WidgetRef buildItem(ui::BuildContext& context, const UIOutlineNodePtr& node, bool renaming) {
    const ThemeData& theme = Theme::of(context);
    const bool selected = node->selected();
    const ui::Color white(0xFFFFFFFF);
    std::vector<ui::WidgetRef> children;
    // A node of level 2 is indented by 2 * 20 = 40; a negative level counts as 0. A change of
    // level slides the row to its new indent.
    children.push_back(ui::AnimatedContainer({.width = std::max(node->level(), 0) * OutlineContents::kIndentStep,
                                              .duration = OutlineContents::kIndentAnimation}));
    // A bookmark without children keeps an empty box of the arrow's size, so that titles of one
    // level line up.
    ui::WidgetRef arrow = ui::SizedBox({.width = OutlineContents::kArrowBox, .height = OutlineContents::kArrowBox});
    if (!node->children().empty()) {
      arrow = ui::GestureDetector(
          {.onTap = [this, node] { _controller->toggleExpanded(node); },
           .child = ui::SizedBox({.width = OutlineContents::kArrowBox,
                                  .height = OutlineContents::kArrowBox,
                                  .child = ui::Center({.child = ui::make<SVGIcon>(SVGIconProps{
                                                           .name = node->expanded() ? "arrow-down-1" : "arrow-right-1",
                                                           .active = selected,
                                                           .activeColor = white,
                                                           .size = 10})})})});
    }
    children.push_back(std::move(arrow));
    // The row being renamed shows the controller's editor in place of the title, so clicks there
    // do not reach onSelectNodeByUser().
    ui::WidgetRef title = renaming ? _controller->buildEditor(context)
                                   : ui::GestureDetector({.onTap = [this, node] { onSelectNodeByUser(node); },
                                                          .child = ui::Text(node->data->title,
                                                                            {.style = {.fontSize = 14, .color = selected ? std::optional(white) : std::nullopt},
                                                                             .overflow = ui::TextOverflow::ellipsis,
                                                                             .maxLines = 1,
                                                                             .key = OutlineContents::titleKey(node->data->title)})});
    children.push_back(ui::Expanded({.child = ui::Align({.alignment = ui::Alignment::centerLeft(), .child = std::move(title)})}));
    std::optional<ui::Color> background;
    // The selected row uses the strong colour only while the outline has the focus, and the plain
    // highlight otherwise.
    if (selected) background = _controller->hasFocus() ? toggleableActiveColor(theme) : ThemeEx::of(context).menuHighlightColor;
    ui::WidgetRef row = ui::Container(
        {.color = background, .constraints = ui::BoxConstraints(0, ui::kInfinity, OutlineContents::kArrowBox, ui::kInfinity),
         .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::center, .children = std::move(children)})});
    // The frame lies over the row instead of wrapping it, so the row keeps its size; on a selected
    // row it is white to stand out from the background.
    if (node == _contextMenuTarget) {
      const ui::Color frame = selected ? white : toggleableActiveColor(theme);
      row = ui::Stack({.children = {row, ui::Positioned({.left = 8, .top = 2, .right = 8, .bottom = 2,
                                                          .child = ui::Container({.decoration = ui::BoxDecoration{
                                                                                      .border = ui::Border::all(frame, 2),
                                                                                      .borderRadius = ui::BorderRadius::circular(4)}})})}});
    }
    return ui::Listener({.onPointerDown =
                             [this, node](const ui::PointerEvent& event) {
                               // Compares for equality, so the menu opens only when the secondary
                               // button is the sole one pressed.
                               if (event.buttons == ui::kSecondaryButton) openContextMenu(node, event.position);
                             },
                         .child = std::move(row)});
  }

  // A card with the steps for adding a bookmark from selected text sits at the top. The expanding
  // gap pushes the word for "or" and the down arrow to the bottom, where they point at the toolbar
  // with its add button.
  ui::WidgetRef buildEmptyView(ui::BuildContext& context) {
    const AppLocalizations& texts = editor().localizations();
    const ui::TextStyle lineStyle{.fontSize = 15, .fontWeight = ui::FontWeight::w300};
    const auto line = [&](const char* number, const char* key) {
      return ui::Padding({.padding = ui::EdgeInsets::symmetric(0, 3),
                          .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                            .children = {ui::SizedBox({.width = 22, .child = ui::Text(number, {.style = lineStyle})}),
                                                         ui::Expanded({.child = ui::Text(std::string(texts.getString(key)),
                                                                                         {.style = lineStyle,
                                                                                          .overflow = ui::TextOverflow::ellipsis,
                                                                                          .maxLines = 2})})}})});
    };
    ui::WidgetRef card = ui::Container(
        {.padding = ui::EdgeInsets::all(14),
         .decoration = ui::BoxDecoration{.color = ThemeEx::of(context).panelColor, .borderRadius = ui::BorderRadius::circular(8)},
         .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                              .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {ui::Text(std::string(texts.getString("outlineGuildToCreateOutlineItem")),
                                                    {.style = {.fontSize = 15}}),
                                           ui::Divider({}),
                                           line("1.", "outlineGuildSelectTextOnPage"),
                                           line("2.", "outlineGuildRightClickOnIt"),
                                           line("3.", "outlineGuildSelectAddOutlineItem")}})});
    return ui::Padding(
        {.padding = ui::EdgeInsets::all(12),
         .child = ui::Column({.children = {card, ui::Expanded({.child = ui::SizedBox({})}),
                                           ui::Text(upperCased(std::string(texts.getString("or"))), {.style = {.fontSize = 24}}),
                                           ui::make<SVGIcon>(SVGIconProps{.name = "keyboard-arrow-down", .size = 48})}}),
         .key = OutlineContents::emptyGuideKey});
  }

  ui::WidgetRef button(const char* icon, const char* tooltipKey, const char* traceName, std::function<void()> onPressed) {
    // An empty callback means a disabled button. This has to be read before the callback is moved
    // into the button's properties.
    const bool enabled = static_cast<bool>(onPressed);
    return ui::make<MyIconButton>(MyIconButtonProps{
        .icon = ui::make<SVGIcon>(SVGIconProps{.name = icon, .enabled = enabled, .size = 16}),
        .onPressed = std::move(onPressed),
        .tooltip = std::string(editor().localizations().getString(tooltipKey)),
        .debugLabel = traceName});
  }

  // Whether the buttons are enabled is settled when the toolbar is built, so a change of selection
  // needs a setState() to show here.
  ui::WidgetRef buildToolbar() {
    const bool selected = _controller && _controller->selected();
    // Turns a method that takes a node into a button callback, or into an empty one when nothing
    // is selected. The node is looked up when the button is pressed, not when it is built.
    const auto onSelected = [this, selected](void (OutlineContentsState::*operation)(const UIOutlineNodePtr&)) {
      return selected ? std::function<void()>([this, operation] { withSelected([this, operation](const UIOutlineNodePtr& n) { (this->*operation)(n); }); })
                      : std::function<void()>();
    };
    std::function<void()> add;
    // Adding needs no selection, only a loaded outline; title and destination are left for the
    // controller to fill in.
    if (_initialised) add = [this] { create(std::nullopt, std::nullopt); };
    return ui::Padding(
        {.padding = ui::EdgeInsets::symmetric(0, 6),
         .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                           .children = {button("add", "add", "Outline.Add", std::move(add)),
                                        button("bin-1", "remove", "Outline.Delete", onSelected(&OutlineContentsState::deleteNode)),
                                        button("pencil-write-3", "rename", "Outline.Rename", onSelected(&OutlineContentsState::edit)),
                                        button("cursor-target-1", "changeDestination", "Outline.ChangeDestination",
                                               onSelected(&OutlineContentsState::chooseDestination))}})});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    ui::WidgetRef content;
    // While the outline loads, this scope gives the tab's focus node a place in the tree.
    if (!_initialised) {
      return ui::FocusScope({.node = &focusNode(), .child = ui::SizedBox({.width = ui::kInfinity, .height = ui::kInfinity})});
    }
    {
      // Scrolling done while the panel was hidden is caught up with as it shows.
      if (_positionListener) _positionListener->applyPendingChanges();
      std::vector<ui::WidgetRef> layers{UIOutlineView(
          {.controller = _controller.get(),
           .itemBuilder = [this](ui::BuildContext& c, const UIOutlineNodePtr& node, bool renaming) { return buildItem(c, node, renaming); }})};
      // The guide is laid over the outline view, which stays in the tree beneath it even when
      // there are no bookmarks.
      if (_controller->isEmpty()) layers.push_back(buildEmptyView(context));
      content = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                            .children = {ui::Expanded({.child = ui::Stack({.fit = ui::StackFit::expand, .children = std::move(layers)})}),
                                         ui::Divider({.indent = 16, .endIndent = 16}),
                                         buildToolbar()}});
    }
    // The outline view holds the tab's focus scope from here on.
    return content;
  }
};

}  // namespace

const ui::Key OutlineContents::emptyGuideKey = ui::ValueKey("Outline/EmptyGuide");

// Made from the title alone, so "Intro" gives "OutlineTitle/Intro" and bookmarks of the same title
// have equal keys.
ui::Key OutlineContents::titleKey(const std::string& title) { return ui::ValueKey("OutlineTitle/" + title); }

std::unique_ptr<ui::StateBase> OutlineContents::createState() const { return std::make_unique<OutlineContentsState>(); }

}  // namespace vellora
