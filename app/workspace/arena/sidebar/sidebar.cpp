/*
 * Builds the sidebar: a tab bar above a paged view of the panels, and a divider that resizes it.
 * The shared sidebar data holds the active tab, the width and the visibility; button presses and
 * drags only write to it, and its notification then moves the pages and rebuilds the widget.
 * Hiding animates the outer width to zero while the content keeps its full width and is clipped.
 * The panels are made when the sidebar is first shown and kept afterwards.
 */
#include "app/workspace/arena/sidebar/sidebar.h"

#include "app/controls/draggable_vertical_divider.h"
#include "app/controls/my_button.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/workspace/arena/sidebar/annotation_contents.h"
#include "app/workspace/arena/sidebar/outline_contents.h"
#include "app/workspace/arena/sidebar/thumb_contents.h"
#include "toolkit/painting/box_shadow.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/element.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/scroll_view.h"

namespace vellora {
namespace {

// Lays the content out at the sidebar's full width however narrow the panel is while it slides,
// so that the panels never reflow.
class SidebarFullWidthLayout final : public ui::SingleChildLayoutDelegate {
public:
  explicit SidebarFullWidthLayout(double width) : _width(width) {}
  // The width is forced to the full value and the height to the space available, whatever width
  // the parent offers at that moment of the slide.
  ui::BoxConstraints getConstraintsForChild(const ui::BoxConstraints& constraints) const override {
    return ui::BoxConstraints::tightFor(_width, constraints.maxHeight);
  }
  // The cast relies on the old delegate being of this same class. During a slide only the outer
  // width changes, so the delegate itself asks for a new layout only when the sidebar is resized.
  bool shouldRelayout(const ui::SingleChildLayoutDelegate& old) const override {
    return static_cast<const SidebarFullWidthLayout&>(old)._width != _width;
  }

private:
  double _width;
};

// Keeps what must last between builds: the page controller, the focus scope, the panel widgets and
// the start of a drag.
class SidebarWidgetState final : public WorkspaceBoundState<Sidebar> {
  // Starts on page 1 only provisionally; initState() replaces it when another tab is active.
  std::unique_ptr<ui::PageController> _pageController = std::make_unique<ui::PageController>(1);
  ui::FocusScopeNode _focusNode{{.debugLabel = "Sidebar"}};
  // Filled in the order of kSidebarTabs but indexed by the active tab's numeric value, so that
  // order has to match the values of the enum.
  std::vector<ui::WidgetRef> _pages;
  ui::Subscription _sidebarSubscription, _searcherSubscription;
  bool _builtPages = false;
  // Lets dragStart() find the divider's render box to convert coordinates.
  ui::GlobalKey _dividerKey;
  ui::Offset _dragStartPosition;
  double _dragStartWidth = 0;

  SidebarData& data() const { return workspace().sidebar(); }
  int activeIndex() const { return static_cast<int>(data().activeTab()); }

  // The searcher is listened to as well, because the divider's width depends on whether the search
  // panel is visible.
  void initState() override {
    WorkspaceBoundState::initState();
    _sidebarSubscription = data().listen([this] { onDataChanged(); });
    _searcherSubscription = workspace().searcher().listen([this] {
      if (mounted()) setState({});
    });
    for (SidebarTab tab : kSidebarTabs) {
      // Each panel gets a key from its tab's name. The widgets are created here once and handed
      // out again by the page view, not made anew in each build.
      const ui::Key key = ui::ValueKey(std::string("SidebarPanel/") + sidebarTabName(tab));
      switch (tab) {
        case SidebarTab::outline: _pages.push_back(ui::make<OutlineContents>(widget().workspace, key)); break;
        case SidebarTab::thumbs: _pages.push_back(ui::make<ThumbContents>(widget().workspace, key)); break;
        case SidebarTab::annotations: _pages.push_back(ui::make<AnnotationContents>(widget().workspace, key)); break;
      }
    }
    startAtActiveTab();
  }

  // Both subscriptions call back into this object, so they end before the base class is disposed
  // of.
  void dispose() override {
    _sidebarSubscription.cancel();
    _searcherSubscription.cancel();
    WorkspaceBoundState::dispose();
  }

  // The page view that comes next starts on the active tab.
  void startAtActiveTab() {
    // The initial page is fixed when a controller is made, so another start needs a new
    // controller. Call this only while no page view is attached to the current one.
    if (_pageController->initialPage != activeIndex()) _pageController = std::make_unique<ui::PageController>(activeIndex());
  }

  // Runs for a change of tab, width or visibility alike. An attached page view scrolls to the
  // active tab; without one there is nothing to animate, so the start page is set for the view to
  // come.
  void onDataChanged() {
    if (!mounted()) return;
    _focusNode.requestFocus();
    if (_pageController->hasClients()) {
      ui::unawaited(_pageController->animateToPage(activeIndex(), Sidebar::kPageAnimation, ui::Curves::easeInOut));
    } else {
      startAtActiveTab();
    }
    setState({});
  }

  // Loading the document shows a sidebar restored open.
  void onWorkspaceChanged() override {
    if (mounted()) setState({});
  }

  // Records the pointer and the width at the start of the drag, which every later update is
  // measured from.
  void dragStart(ui::Offset globalPosition) {
    // The divider reports its moves in its own frame as it was when the drag started.
    _dragStartPosition = globalPosition;
    // If the divider has no render box, the global position recorded above is kept.
    if (ui::Element* element = _dividerKey.currentElement()) {
      if (auto* box = dynamic_cast<ui::RenderBox*>(element->findRenderObject())) _dragStartPosition = box->globalToLocal(globalPosition);
    }
    _dragStartWidth = data().width();
  }
  // Adds the whole distance since the start to the width at the start, so nothing accumulates from
  // one update to the next. With a start at 3, a pointer now at 43 and a starting width of 240,
  // the new width is 240 + 40 = 280.
  void dragUpdate(ui::Offset localPosition) { data().setWidth(_dragStartWidth + (localPosition - _dragStartPosition).dx); }

  // Pressing the button only sets the active tab in the shared data; the notification that follows
  // scrolls the pages and redraws the buttons. The background fades over the same time as the
  // pages scroll.
  ui::WidgetRef tabButton(ui::BuildContext& context, SidebarTab tab) {
    const bool active = data().activeTab() == tab;
    return ui::AnimatedContainer(
        {.decoration = ui::BoxDecoration{.color = active ? ThemeEx::of(context).selectedSidebarTabColor : ui::Color(0x00000000),
                                         .borderRadius = ui::BorderRadius::circular(6),
                                         .boxShadow = active ? ui::elevationShadows(1) : std::vector<ui::BoxShadow>{}},
         .width = Sidebar::kTabButtonWidth,
         .height = Sidebar::kTabButtonHeight,
         .duration = Sidebar::kPageAnimation,
         .child = ui::make<MyIconButton>(MyIconButtonProps{
             .icon = ui::make<SVGIcon>(SVGIconProps{.name = sidebarTabIcon(tab),
                                                    .duration = Sidebar::kWidthAnimation,
                                                    .active = active,
                                                    .activeColor = ui::Color(0xFFFFFFFF),
                                                    .size = 14}),
             .constraints = ui::BoxConstraints::tightFor(Sidebar::kTabButtonWidth, Sidebar::kTabButtonHeight),
             .onPressed = [this, tab] { data().setActiveTab(tab); },
             .debugLabel = std::string("SidebarTab/") + sidebarTabName(tab)}),
         .key = Sidebar::tabButtonKey(tab)});
  }

  ui::WidgetRef tabBar(ui::BuildContext& context) {
    std::vector<ui::WidgetRef> buttons;
    for (SidebarTab tab : kSidebarTabs) {
      // The gap goes before each button but the first, so none is left at either end to push the
      // row off centre.
      if (!buttons.empty()) buttons.push_back(ui::SizedBox({.width = 4}));
      buttons.push_back(tabButton(context, tab));
    }
    return ui::Center({.child = ui::Container(
                           {.decoration = ui::BoxDecoration{.color = ThemeEx::of(context).panelHeaderColor,
                                                            .borderRadius = ui::BorderRadius::circular(8)},
                            .width = Sidebar::kTabBarWidth,
                            .height = Sidebar::kTabBarHeight,
                            .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center, .children = std::move(buttons)})})});
  }

  ui::WidgetRef pages(bool visible) {
    // Until the sidebar first shows, its panels are not made; from then on they stay.
    if (!visible && !_builtPages) return ui::SizedBox({});
    // Set during the build itself; from here on, hiding the sidebar no longer removes the page
    // view, and the panels keep their state.
    _builtPages = true;
    return ui::PageView({.controller = _pageController.get(),
                         .itemCount = static_cast<int>(_pages.size()),
                         .itemBuilder = [this](ui::BuildContext&, int index) { return _pages[static_cast<std::size_t>(index)]; },
                         .keepAlive = true,
                         .key = ui::ValueKey("SidebarPages")});
  }

  // Puts the panel and the divider side by side; both shrink to nothing when neither the sidebar
  // nor the search panel is shown.
  ui::WidgetRef build(ui::BuildContext& context) override {
    const bool visible = data().visible();
    const double width = data().width();
    const ThemeData& theme = Theme::of(context);
    ui::WidgetRef content = ui::Container(
        {.color = theme.primaryColorDark,
         .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {tabBar(context), ui::Expanded({.child = pages(visible)})}})});
    // The animated box gives the visible width, the clip cuts off what exceeds it, and the layout
    // delegate holds the content at full width inside.
    ui::WidgetRef panel = ui::AnimatedContainer(
        {.width = visible ? width : 0.0,
         .duration = Sidebar::kWidthAnimation,
         .curve = ui::Curves::easeInOut,
         .child = ui::ClipRect({.child = ui::CustomSingleChildLayout(
                                    {.delegate = std::make_shared<SidebarFullWidthLayout>(width), .child = std::move(content)})}),
         .key = ui::ValueKey("SidebarPanel")});
    // The divider also shows beside the search panel when the sidebar itself is hidden.
    const bool sidePanelShown = visible || workspace().searcher().visible();
    ui::WidgetRef divider = ui::make<DraggableVerticalDivider>(DraggableVerticalDividerProps{
        .affinity = DraggableVerticalDividerAffinity::left,
        .width = sidePanelShown ? Sidebar::kDividerWidth : 0.0,
        .color = theme.colorScheme.background,
        .onDragStart = [this](ui::Offset position) { dragStart(position); },
        .onDragUpdate = [this](ui::Offset position) { dragUpdate(position); },
        .key = _dividerKey});
    // A hidden sidebar cannot take the focus, although its panels may still be in the tree.
    return ui::FocusScope(
        {.node = &_focusNode,
         .autofocus = true,
         .canRequestFocus = visible,
         .child = ui::SizedBox({.height = ui::kInfinity,
                                .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                  .children = {std::move(panel),
                                                               ui::KeyedSubtree(ui::ValueKey("SidebarDivider"), std::move(divider))}})})});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> Sidebar::createState() const { return std::make_unique<SidebarWidgetState>(); }

// The same text as the button's debug label, built from the tab's name.
ui::Key Sidebar::tabButtonKey(SidebarTab tab) { return ui::ValueKey(std::string("SidebarTab/") + sidebarTabName(tab)); }

}  // namespace vellora
