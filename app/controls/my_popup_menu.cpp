/*
 * Shows a menu of entries as a popup route and returns the value of the entry picked.
 * MyPopupMenu::show pushes a MyPopupMenuRoute, whose builder runs for each transition value,
 * places the card with PopupMenuRouteLayout and draws it with popupMenuBody. MenuUnfolding splits
 * the transition into steps: first the width opens, the height takes longer, and the entries fade
 * in one after another. The route keeps the sizes its entries report and passes them to the next
 * layout delegate. A tap on an item dispatches its intent and then pops the route with its value.
 */
#include "app/controls/my_popup_menu.h"

#include <algorithm>
#include <functional>
#include <typeinfo>

#include "app/actions/application_shortcuts.h"
#include "app/actions/intent_dispatch.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "toolkit/animation/curves.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/divider.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/inherited_theme.h"
#include "toolkit/widgets/intrinsic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/text.h"

namespace vellora {

namespace {

// Shared by the check icon and the blank in its place, so that labels of checked and unchecked
// items line up.
constexpr double kCheckSize = 16;

// The item sizes play no part in the position. They are compared in shouldRelayout, so that a
// changed entry size leads to a new layout.
class PopupMenuRouteLayout final : public ui::SingleChildLayoutDelegate {
public:
  PopupMenuRouteLayout(PositionSettings settings, ui::TextDirection direction,
                       std::vector<std::optional<ui::Size>> itemSizes)
      : _settings(std::move(settings)), _direction(direction), _itemSizes(std::move(itemSizes)) {}
  ui::BoxConstraints getConstraintsForChild(const ui::BoxConstraints& constraints) const override {
    const ui::Size space = constraints.biggest();
    // Leaves 8 free on each side: a space of 1000 by 600 allows a menu of up to 984 by 584. The
    // lower bound of 0 keeps the limits valid in a space smaller than 16.
    return ui::BoxConstraints::loose({std::max(0.0, space.width - 16), std::max(0.0, space.height - 16)});
  }
  ui::Offset getPositionForChild(ui::Size size, ui::Size childSize) const override {
    return popupMenuPosition(size, childSize, _settings, _direction);
  }
  bool shouldRelayout(const ui::SingleChildLayoutDelegate& old) const override {
    const auto& o = static_cast<const PopupMenuRouteLayout&>(old);
    return !(o._settings == _settings) || o._direction != _direction || o._itemSizes != _itemSizes;
  }

private:
  PositionSettings _settings;
  ui::TextDirection _direction;
  std::vector<std::optional<ui::Size>> _itemSizes;
};

class MyPopupMenuDividerState final : public ui::State<MyPopupMenuDivider> {
protected:
  // The line spans the menu without asking for width of its own: the menu is as wide as its items.
  ui::WidgetRef build(ui::BuildContext& context) override {
    // The widget's height is the whole slot; the line itself is 1 high, centred in it and inset by
    // 8 at both ends.
    return ui::SizedBox(
        {.height = widget().height(),
         .child = ui::Column({.mainAxisAlignment = ui::MainAxisAlignment::center,
                              .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {ui::Padding({.padding = ui::EdgeInsetsDirectional::fromSTEB(8, 0, 8, 0),
                                                        .child = ui::SizedBox({.height = 1,
                                                                               .child = ui::DecoratedBox({.decoration = {
                                                                                   .color = Theme::of(context).dividerColor}})})})}})});
  }
};

// The menu's card at transition value `t`.
ui::WidgetRef popupMenuBody(ui::BuildContext& context, const std::vector<MyPopupMenuEntryRef>& entries,
                            const MyPopupMenuOptions& options, double t,
                            const std::function<void(std::size_t, ui::Size)>& onItemSize) {
  const ThemeData& theme = Theme::of(context);
  const MenuUnfolding unfolding{static_cast<int>(entries.size())};
  std::vector<ui::WidgetRef> items;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The index is captured by value because the size is reported during layout, after this loop
    // has ended. It matches the entry's slot in the route's size list.
    items.push_back(ui::Opacity(
        {.opacity = unfolding.itemOpacity(static_cast<int>(i), t),
         .child = ui::SizeReporter({.onSize = [onItemSize, i](ui::Size size) { onItemSize(i, size); },
                                    .child = entries[i]})}));
  }
  // IntrinsicWidth makes the list as wide as its widest entry, rounded up to a multiple of 8, and
  // the stretched column gives each entry that width, so the highlights are equally wide. Entries
  // that do not fit the height scroll.
  ui::WidgetRef list = ui::ConstrainedBox(
      {.constraints = {MyPopupMenu::kMinWidth, MyPopupMenu::kMaxWidth, 0, ui::kInfinity},
       .child = ui::IntrinsicWidth(
           {.stepWidth = 8,
            .stepHeight = 1,
            .child = ui::SingleChildScrollView({.child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                                                     .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                     .children = std::move(items)})})})});
  // The list is laid out at full size while the Align around it takes only a fraction of that
  // size, held at the top end corner. The border and the padding of 4 lie outside the Align and so
  // surround the card at every stage.
  ui::WidgetRef framed = ui::Container(
      {.padding = ui::EdgeInsets::all(4),
       .decoration = ui::BoxDecoration{.border = ui::Border::all(theme.dividerColor, 0.5),
                                       .borderRadius = ui::BorderRadius::circular(8)},
       .child = ui::Align({.alignment = ui::AlignmentDirectional::topEnd(),
                           .widthFactor = unfolding.widthFactor(t),
                           .heightFactor = unfolding.heightFactor(t),
                           .child = list})});
  // Colours and elevation given in the options win over those of the theme.
  ui::WidgetRef card = ui::Surface({.color = options.color.value_or(theme.cardColor),
                                    .elevation = options.elevation.value_or(theme.popupMenuTheme.elevation),
                                    .borderRadius = ui::BorderRadius::circular(8),
                                    .animationDuration = ui::Duration{0},
                                    .child = framed});
  return ui::Opacity({.opacity = ui::Interval(0, 1.0 / 3).transform(t), .child = card});
}

ui::Rect globalBoxOf(const ui::BuildContext& context) {
  // A context without a laid-out box gives an empty rectangle, since there is no position to ask
  // for.
  const ui::RenderBox* box = context.renderBox();
  if (!box || !box->hasSize()) return {};
  return ui::Rect::fromOffsetSize(box->localToGlobal({}), box->size());
}

}  // namespace

std::string toString(MyPopupMenuPositionAlignment alignment) {
  switch (alignment) {
    case MyPopupMenuPositionAlignment::bottomCenter:
      return "MyPopupMenuPositionAlignment.bottomCenter";
    case MyPopupMenuPositionAlignment::bottomRight:
      return "MyPopupMenuPositionAlignment.bottomRight";
    case MyPopupMenuPositionAlignment::rightCenter:
      return "MyPopupMenuPositionAlignment.rightCenter";
  }
  return "MyPopupMenuPositionAlignment.bottomCenter";
}

// An explicit position wins over anchor, alignment and offset, which are then not looked at.
// Otherwise the menu hangs from the anchor's bottom left corner unless an alignment moves it.
ui::Offset popupMenuPosition(ui::Size space, ui::Size child, const PositionSettings& settings, ui::TextDirection direction) {
  if (const auto& p = settings.position) {
    double x = p->left;
    // `left` and `right` are distances from the two edges of the space, and the menu grows from
    // the nearer edge. With a space 1000 wide, left 700, right 300 and a menu of 200, x is 1000 -
    // 300 - 200 = 500. On a tie the text direction decides.
    if (p->left > p->right || (p->left == p->right && direction == ui::TextDirection::rtl)) {
      x = space.width - p->right - child.width;
    }
    double y = p->top;
    // Keeps 8 free at both ends. The near edge is tested first, so a position before it gives 8
    // whatever the extent.
    auto inside = [](double at, double extent, double spaceExtent) {
      if (at < 8) return 8.0;
      if (at + extent > spaceExtent - 8) return spaceExtent - extent - 8;
      return at;
    };
    return {inside(x, child.width, space.width), inside(y, child.height, space.height)};
  }
  const ui::Rect& a = settings.anchor;
  double x = a.left, y = a.bottom;
  if (settings.alignment) {
    // For an anchor from 100 to 140 and a menu 120 wide, bottomRight gives x = 20 and bottomCenter
    // 100 - 80 / 2 = 60. rightCenter gives 140 and also replaces y, to centre the menu on the
    // anchor's height.
    switch (*settings.alignment) {
      case MyPopupMenuPositionAlignment::bottomRight:
        x = a.right - child.width;
        break;
      case MyPopupMenuPositionAlignment::bottomCenter:
        x = a.left - (child.width - a.width()) / 2;
        break;
      case MyPopupMenuPositionAlignment::rightCenter:
        x = a.right;
        y = a.top - (child.height - a.height()) / 2;
        break;
    }
  }
  // Only x is limited here, with the right limit applied last; y stays as computed. The offset is
  // added after the limits and is not limited itself.
  x = std::max(x, 4.0);
  x = std::min(x, space.width - child.width - 8);
  return {x + settings.offset.dx, y + settings.offset.dy};
}

// The width is fully open after one unit of the transition, while the height takes one unit per
// entry: with three entries it is still growing during the second and third.
double MenuUnfolding::widthFactor(double t) const { return ui::Interval(0, unit()).transform(t); }

double MenuUnfolding::heightFactor(double t) const { return ui::Interval(0, std::min(1.0, count * unit())).transform(t); }

// Entry 0 fades in between 1 and 2.5 units and entry 1 between 2 and 3.5, so neighbours overlap by
// half a unit. The cap at 1 keeps the end within the transition.
double MenuUnfolding::itemOpacity(int index, double t) const {
  return ui::Interval((index + 1) * unit(), std::min(1.0, (index + 2.5) * unit())).transform(t);
}

std::unique_ptr<ui::StateBase> MyPopupMenuItem::createState() const { return std::make_unique<MyPopupMenuItemState>(); }

std::unique_ptr<ui::StateBase> MyPopupMenuDivider::createState() const { return std::make_unique<MyPopupMenuDividerState>(); }

// The intent goes first, while the item is still in the open menu, because the dispatch is given
// the item's own context. The pop then closes the menu and completes the future of
// MyPopupMenu::show with the item's value.
void MyPopupMenuItemState::handleTap() {
  const MyPopupMenuItemProps& p = widget().props;
  if (p.intent) dispatchIntent(p.intent, &context());
  ui::Navigator::pop(context(), p.value);
}

ui::WidgetRef MyPopupMenuItemState::build(ui::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const ThemeEx& colors = ThemeEx::of(context);
  const MyPopupMenuItemProps& p = widget().props;
  // The hover flag can outlast a change to disabled, as the mouse region that would reset it is
  // then no longer built; hence the test of `enabled` as well.
  const bool hovered = _hovered && p.enabled;
  ui::TextStyle style = theme.popupMenuTheme.textStyle;
  style.color = !p.enabled ? theme.disabledColor : hovered ? ui::Colors::white : colors.textColor;
  std::vector<ui::WidgetRef> row;
  // `checked` has three cases: unset reserves no room, true shows the icon and false leaves a
  // blank of the same size.
  if (p.checked) {
    row.push_back(*p.checked ? SimpleSVGIcon("check-1", kCheckSize, style.color)
                             : ui::SizedBox({.width = kCheckSize, .height = kCheckSize}));
    row.push_back(ui::SizedBox({.width = MyPopupMenuItem::kCheckGap}));
  }
  row.push_back(p.child);
  if (p.intent) {
    // The shortcut is looked up by the class of the intent, so the text follows the shortcut table
    // and is not stored in the item. Without an entry there, the row ends with the child.
    const ui::LogicalKeySet* keys = getApplicationShortcut(typeid(*p.intent));
    if (keys) {
      // The spacer takes up the free width and pushes the shortcut to the far end; the 16 after it
      // is the least gap to the label in the widest item.
      row.push_back(ui::Spacer());
      row.push_back(ui::SizedBox({.width = 16}));
      row.push_back(ui::Text(keys->label(), {.style = {.color = hovered ? ui::Colors::white : colors.hintTextColor}}));
      row.push_back(ui::SizedBox({.width = 4}));
    }
  }
  ui::WidgetRef item = ui::Container(
      {.alignment = ui::AlignmentDirectional::centerStart(),
       .padding = ui::EdgeInsets::symmetric(MyPopupMenuItem::kHorizontalPadding, 0),
       .decoration = ui::BoxDecoration{.color = hovered ? std::optional<ui::Color>(colors.menuHighlightColor) : std::nullopt,
                                       .borderRadius = ui::BorderRadius::circular(4)},
       .constraints = ui::BoxConstraints(0, ui::kInfinity, MyPopupMenuItem::kHeight, ui::kInfinity),
       .child = ui::AnimatedDefaultTextStyle({.style = style,
                                              .duration = MyPopupMenuItem::kStyleDuration,
                                              .child = ui::Row({.children = std::move(row)})})});
  // A disabled item is returned without mouse region or tap handler, so it neither lights up nor
  // closes the menu.
  if (!p.enabled) return ui::IgnorePointer({.child = item});
  // The opaque behaviour makes the whole row react to taps, including the empty stretch between
  // label and shortcut.
  return ui::MouseRegion({.onEnter = [this](const ui::PointerEvent&) { setState([this] { _hovered = true; }); },
                          .onExit = [this](const ui::PointerEvent&) { setState([this] { _hovered = false; }); },
                          .cursor = ui::SystemMouseCursors::basic,
                          .child = ui::GestureDetector({.onTap = [this] { handleTap(); },
                                                        .behavior = ui::HitTestBehavior::opaque,
                                                        .child = item})});
}

// The base class is built before _itemSizes, so the builder, which uses that member through
// `this`, may run only after construction. `entries` must be copied into the builder and not
// moved, as its size is read afterwards to give each entry a slot. The anchor's box is measured
// once here, so an open menu does not follow an anchor that moves. The captured themes carry those
// around `context` over to the route, which is built below the navigator instead.
MyPopupMenuRoute::MyPopupMenuRoute(const ui::BuildContext& context, std::vector<MyPopupMenuEntryRef> entries,
                                   const std::string& name, MyPopupMenuOptions options)
    : ui::PopupRoute(ui::PopupRouteProps{
          .builder =
              [this, entries, options,
               settings = PositionSettings{.position = options.position,
                                           .anchor = globalBoxOf(context),
                                           .alignment = options.positionAlignment,
                                           .offset = {}}](ui::BuildContext& page, double t) {
                // Each build makes a new delegate with a copy of the sizes known so far; comparing
                // it with the previous one shows whether an entry has changed size.
                auto layout = std::make_shared<const PopupMenuRouteLayout>(settings, ui::Directionality::of(page),
                                                                           _itemSizes);
                // Storing a size asks for no rebuild; it reaches the delegate with the next build
                // of the page.
                const auto onItemSize = [this](std::size_t i, ui::Size size) { _itemSizes[i] = size; };
                return ui::CustomSingleChildLayout(
                    {.delegate = std::move(layout),
                     .child = ui::Builder({.builder = [entries, options, t, onItemSize](ui::BuildContext& inner) {
                       return popupMenuBody(inner, entries, options, t, onItemSize);
                     }})});
              },
          .capturedThemes = ui::InheritedTheme::capture(context, &ui::Navigator::of(context).context()),
          .barrierLabel = "Dismiss",
          .transitionDuration = MyPopupMenu::kUnfoldDuration,
          .settings = {.name = "popupmenu/" + name}}),
      _itemSizes(entries.size()) {}

ui::Future<std::any> MyPopupMenu::show(const ui::BuildContext& context, std::vector<MyPopupMenuEntryRef> entries,
                                       std::string name, MyPopupMenuOptions options) {
  // The menu goes to the navigator nearest to `context`, the same one up to which the route
  // captures the themes.
  return ui::Navigator::of(context).push(std::make_shared<MyPopupMenuRoute>(context, std::move(entries), name, options));
}

}  // namespace vellora
