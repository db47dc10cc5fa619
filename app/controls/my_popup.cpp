/*
 * Shows a card next to a control and completes a future once it has closed, after replaying
 * recorded clicks if the caller asked for that. MyPopup::popup measures the anchor, pushes a route
 * whose builder draws popupPage for each transition value, and leaves the rest to
 * awaitPopupClosed. UIPopupRouteLayout places the card through popupPosition, using the size the
 * card has at that moment. The recorded pointer events are shared between the global pointer
 * route, which fills the list, and awaitPopupClosed, which empties it.
 */
#include "app/controls/my_popup.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/base/app_context.h"
#include "app/theme/my_theme_manager.h"
#include "app/window/application_window.h"
#include "toolkit/animation/curves.h"
#include "toolkit/gestures/binding.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/intrinsic.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/surface.h"

namespace vellora {

namespace {

class UIPopupRouteLayout final : public ui::SingleChildLayoutDelegate {
public:
  // The anchor is a fixed rectangle in window coordinates, and a new layout is needed only when it
  // differs.
  explicit UIPopupRouteLayout(ui::Rect anchor) : _anchor(anchor) {}
  ui::BoxConstraints getConstraintsForChild(const ui::BoxConstraints& constraints) const override {
    return ui::BoxConstraints::loose(constraints.biggest());
  }
  ui::Offset getPositionForChild(ui::Size size, ui::Size childSize) const override {
    return popupPosition(size, _anchor, childSize);
  }
  bool shouldRelayout(const ui::SingleChildLayoutDelegate& old) const override {
    return static_cast<const UIPopupRouteLayout&>(old)._anchor != _anchor;
  }

private:
  ui::Rect _anchor;
};

// The popup's page at transition value `t`: the card unfolds from its top centre over the first
// 40 %, then its content shows.
ui::WidgetRef popupPage(ui::BuildContext& context, const ui::WidgetBuilder& builder, double t, ui::Color cardColor) {
  // Content stays invisible up to t = 0.4, the moment the card reaches its full size, so it is not
  // seen while still cut off.
  ui::WidgetRef content = ui::Opacity({.opacity = ui::Interval(0.4, 1.0).transform(t), .child = builder(context)});
  ui::WidgetRef body =
      ui::IntrinsicWidth({.stepWidth = 8, .stepHeight = 1, .child = ui::SingleChildScrollView({.child = content})});
  // The factors scale the size of the Align, not the body, which is laid out in full from the
  // start. The card therefore grows around its content, and the layout delegate places it anew for
  // each size.
  const double unfolded = ui::Interval(0, 0.4).transform(t);
  ui::WidgetRef card = ui::Surface({.color = cardColor,
                                    .elevation = 8,
                                    .borderRadius = ui::BorderRadius::circular(8),
                                    .animationDuration = ui::Duration{0},
                                    .child = ui::Align({.alignment = ui::Alignment::topCenter(),
                                                        .widthFactor = unfolded,
                                                        .heightFactor = unfolded,
                                                        .child = body})});
  return ui::Opacity({.opacity = ui::Interval(0, 1.0 / 3).transform(t), .child = card});
}

ui::NavigatorState& mainNavigator(const ui::BuildContext& anchor) {
  // Without a window (views shown on their own) the anchor's outermost navigator stands in.
  if (const AppContext* state = currentAppContext(); state && state->messenger && win().isContextReady()) return win().navigator();
  return ui::Navigator::of(anchor, true);
}

ui::Rect globalRectOf(const ui::BuildContext& context) {
  // An anchor without a laid-out box has no position to ask for; it yields an empty rectangle.
  const ui::RenderBox* box = context.renderBox();
  if (!box || !box->hasSize()) return {};
  return ui::Rect::fromOffsetSize(box->localToGlobal({}), box->size());
}

// The global route writes through a raw pointer, so the shared pointer held here keeps the list
// alive while the popup is open. Without a capture rectangle no route was added and there is
// nothing to undo.
ui::Future<void> awaitPopupClosed(ui::Future<std::any> closed, std::shared_ptr<std::vector<ui::PointerEvent>> recorded,
                                  std::optional<ui::Rect> captureTapRect) {
  co_await closed;
  if (!captureTapRect) co_return;
  // Recording stops before the replay; otherwise the replayed events would be recorded again. The
  // list's address is the key under which the route was added.
  if (auto* gestures = ui::GestureBinding::maybeOf()) gestures->pointerRouter().removeGlobalRoute(recorded.get());
  const std::vector<ui::PointerEvent> events = std::move(*recorded);
  recorded->clear();
  co_await ui::delay(MyPopup::kReplayDelay);
  // The binding is looked up again because it may have gone during the delay.
  auto* gestures = ui::GestureBinding::maybeOf();
  if (!gestures) co_return;
  for (const ui::PointerEvent& event : events) {
    if (captureTapRect->contains(event.position)) gestures->handlePointerEvent(event);
  }
}

}  // namespace

std::string toString(UIPopupPositionAlignment alignment) {
  switch (alignment) {
    case UIPopupPositionAlignment::bottomCenter:
      return "UIPopupPositionAlignment.bottomCenter";
  }
  return "UIPopupPositionAlignment.bottomCenter";
}

// With a space of 800 by 600, an anchor at 100, 500 sized 40 by 20 and a 200 by 150 child, x is
// 100 - 160 / 2 = 20. Below, y would be 521 and the end 671, past 600, so the child goes above at
// 500 - 150 - 1 = 349. The right limit is applied last and wins over the left one for a child too
// wide for both.
ui::Offset popupPosition(ui::Size space, ui::Rect anchor, ui::Size child) {
  double x = anchor.left - (child.width - anchor.width()) / 2;
  x = std::max(x, 4.0);
  x = std::min(x, space.width - child.width - 8);
  double y = anchor.bottom + 1;
  if (y + child.height > space.height) y = anchor.top - child.height - 1;
  return {x, y};
}

// This is no coroutine itself: `anchor` is read only before it returns, so the reference need not
// outlive the call.
ui::Future<void> MyPopup::popup(ui::WidgetBuilder builder, const ui::BuildContext& anchor, std::string name,
                                std::optional<ui::Rect> captureTapRect) {
  auto recorded = std::make_shared<std::vector<ui::PointerEvent>>();
  if (captureTapRect) {
    if (auto* gestures = ui::GestureBinding::maybeOf()) {
      gestures->pointerRouter().addGlobalRoute(recorded.get(), [sink = recorded.get()](const ui::PointerEvent& event) {
        if (event.isDown() || event.isUp()) sink->push_back(event);
      });
    }
  }
  const ui::Rect anchorRect = globalRectOf(anchor);
  // A copy of the overlay theme is shared by all builds of this popup, so a theme change leaves an
  // open popup as it is.
  auto overlayTheme = std::make_shared<const ThemeData>(MyThemeManager::overlay());
  auto layout = std::make_shared<const UIPopupRouteLayout>(anchorRect);
  auto route = std::make_shared<ui::PopupRoute>(ui::PopupRouteProps{
      .builder =
          [builder = std::move(builder), overlayTheme, layout](ui::BuildContext&, double t) {
            return ui::CustomSingleChildLayout(
                {.delegate = layout,
                 .child = ui::make<Theme>(overlayTheme, ui::Builder({.builder = [builder, t, overlayTheme](ui::BuildContext& inner) {
                                                          return popupPage(inner, builder, t, overlayTheme->primaryColor);
                                                        }}))});
          },
      .transitionDuration = kUnfoldDuration,
      .settings = {.name = "popup/" + name}});
  return awaitPopupClosed(mainNavigator(anchor).push(std::move(route)), std::move(recorded), captureTapRect);
}

}  // namespace vellora
