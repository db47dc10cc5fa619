/*
 * Keeps the state of the window's title area and builds the widget that shows it. The widget's
 * state makes one `TopBand` and rebuilds on its notifications and on the ticks of both animations,
 * whose values set the band's height and the place of each bar. Changes of the tabs, the title bar
 * flag and the preference set `_isTabbarVisible`, which is the target, while the controller's
 * value says how far the bar has come. The buttons are measured just before the tab bar starts to
 * move, because the flying button travels between those two measured places.
 */
#include "app/top_band/top_band.h"

#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/tabs/window_scope.h"
#include "app/prefs/prefs.h"
#include "app/tabs/tab_model.h"
#include "app/theme/theme_ex.h"
#include "app/top_band/tabbar.h"
#include "app/top_band/titlebar.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

constexpr double kFlyingButtonPadding = 8;

// Mixes each edge by itself, so size and place change together: `t` 0 gives `a`, 1 gives `b`, and
// a left edge going from 100 to 300 is at 150 for 0.25.
ui::Rect lerpRect(const ui::Rect& a, const ui::Rect& b, double t) {
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return ui::Rect::fromLTRB(mix(a.left, b.left), mix(a.top, b.top), mix(a.right, b.right), mix(a.bottom, b.bottom));
}

}  // namespace

TopBand::TopBand(TabModel& tabModel, ui::FrameScheduler* vsync) : _tabModel(tabModel) {
  const bool always = prefs().alwaysShowTabs();
  const bool several = tabModel.length() > 1;
  // The same rule as in `onTitlebarFlagChanged`: even a single tab with the preference off gets
  // its bar when the title bar is hidden. The controllers below start at their end values, so
  // nothing moves at start-up.
  _isTabbarVisible = several || always || !titlebarVisible();
  _tabbarAnimation = std::make_unique<ui::AnimationController>(ui::AnimationControllerProps{
      .duration = kAnimationDuration, .value = _isTabbarVisible ? 1.0 : 0.0, .vsync = vsync});
  _titlebarAnimation = std::make_unique<ui::AnimationController>(ui::AnimationControllerProps{
      .duration = kAnimationDuration, .value = titlebarVisible() ? 1.0 : 0.0, .vsync = vsync});
  // Only ticks move the host's title area: nothing is sent at start-up.
  _titlebarAnimation->addListener(this, [this] {
    // Runs from 32 to 52 with the animation: at 0.5 the host is given 42.
    win().setTitlebarHeight(kHiddenTitlebarHeight + (kTitlebarHeight - kHiddenTitlebarHeight) * _titlebarAnimation->value());
  });
  _tabModelSubscription = _tabModel.listen([this] { onTabModelChanged(); });
  _titlebarSubscription = win().titlebarVisible().listen([this] { onTitlebarFlagChanged(); });
  _fullScreenSubscription = win().fullScreen().listen([this] { notifyListeners(); });
  _animationEndSubscription = _tabModel.animationEndCount().listen([this] { onListAnimationEnd(); });
  _preferenceSubscription = prefs().alwaysShowTabsNotifier().listen([this] { onPreferenceChanged(); });
  // The tab already selected brings no change event, so it is taken over by hand here.
  listenTo(_tabModel.selectedOrNull());
}

TopBand::~TopBand() {
  *_alive = false;
  // The listener goes before the controllers are disposed, under the same `this` it was added
  // with.
  _titlebarAnimation->removeListener(this);
  _tabbarAnimation->dispose();
  _titlebarAnimation->dispose();
}

bool TopBand::titlebarVisible() const { return win().titlebarVisible().value(); }
bool TopBand::fullScreen() const { return win().isFullScreen(); }

// Null without a selected tab as well as for a tab of another kind, so callers must test it.
Workspace* TopBand::workspace() const { return dynamic_cast<Workspace*>(_tab.get()); }

bool TopBand::enabled() const {
  const Workspace* document = workspace();
  return document && !document->isEditingPages() && document->editorSucceeded();
}

bool TopBand::sidebarVisible() const {
  Workspace* document = workspace();
  // `enabled()` is false without a document, so the right side never sees a null pointer.
  return enabled() && document->sidebar().visible();
}

// Tab bar visibility.

bool TopBand::wantedTabbarVisibility() const { return _tabModel.length() >= 2 || prefs().alwaysShowTabs(); }

void TopBand::onPreferenceChanged() {
  // While the title bar is hidden the tab bar has to stay. The preference is read again when the
  // title bar comes back.
  if (titlebarVisible()) setTabbarVisible(wantedTabbarVisibility());
}

void TopBand::onTitlebarFlagChanged() {
  if (titlebarVisible()) {
    setTabbarVisible(wantedTabbarVisibility());
    ui::unawaited(_titlebarAnimation->animateTo(1, kAnimationDuration, ui::Curves::easeInOutCubic));
  } else {
    // Without the title bar the tab bar carries the window's controls, so it always shows.
    setTabbarVisible(true);
    ui::unawaited(_titlebarAnimation->animateTo(0, kAnimationDuration, ui::Curves::easeInOutCubic));
  }
  // `setTabbarVisible` stays silent when the tab bar already has the wanted state, so the flag's
  // change is announced here in any case.
  notifyListeners();
}

// `onTabModelChanged` looks at the selection only; a new number of tabs reaches the bar here, once
// the list's own animation has ended.
void TopBand::onListAnimationEnd() {
  if (!titlebarVisible()) return;
  const bool wanted = wantedTabbarVisibility();
  if (wanted != _isTabbarVisible) setTabbarVisible(wanted);
}

void TopBand::setTabbarVisible(bool visible) {
  if (visible == _isTabbarVisible) return;
  // The target changes even if the start below is refused. A hide asked for 200 ms into showing
  // waits until the bar is fully shown, then runs its own 500 ms.
  _isTabbarVisible = visible;
  startTabbarAnimation();
}

void TopBand::startTabbarAnimation() {
  if (_tabbarAnimation->isAnimating()) {
    logWarn("Ignored animation starting request, since it is animating now.");
    return;
  }
  const double target = _isTabbarVisible ? 1 : 0;
  // Ends the chain of restarts: the call after a finished run returns here when the target is
  // still the same. The exact comparison needs the animation to stop on precisely 0 or 1.
  if (_tabbarAnimation->value() == target) return;
  // Has to come before the notification below, while the last layout still shows both buttons
  // where they rest.
  measureButtons(_isTabbarVisible);
  std::weak_ptr<bool> alive = _alive;
  // Captures nothing: the lambda object is gone when this method returns, while the coroutine's
  // parameters live on in its frame.
  auto run = [](TopBand* self, std::weak_ptr<bool> alive, double target) -> ui::Future<void> {
    co_await self->_tabbarAnimation->animateTo(target, kAnimationDuration, ui::Curves::easeInOutCubic);
    // `self` may have been destroyed during the wait, so the weak pointer is asked before any
    // member is touched.
    if (alive.expired()) co_return;
    self->notifyListeners();
    // A change that came while the bar moved: the bar follows it now instead of staying where
    // the refused request left it.
    self->startTabbarAnimation();
  };
  ui::unawaited(run(this, alive, target));
  notifyListeners();
}

std::optional<ui::Rect> TopBand::bandRectOf(const ui::GlobalKey& key) const {
  const std::optional<ui::Offset> band = _bandKey.windowPosition();
  const std::optional<ui::Offset> at = key.windowPosition();
  const std::optional<ui::Size> size = key.size();
  if (!band || !at || !size) return std::nullopt;
  // Both positions are in window coordinates; their difference is the place inside the band. With
  // the band at (0, 10), a button at (600, 14) gets left 600 and top 4.
  return ui::Rect::fromOffsetSize(*at - *band, *size);
}

void TopBand::measureButtons(bool showing) {
  _titlebarButtonRect = bandRectOf(_titlebarButtonKey).value_or(ui::Rect{});
  _tabbarButtonRect = bandRectOf(_tabbarButtonKey).value_or(ui::Rect{});
  // For showing, the end of the flight is worked out, not measured: against the band's right edge,
  // below a full title bar. A band 1000 wide and a button of 48 by 32 give left 952, top 52, right
  // 1000 and bottom 84.
  if (showing) {
    const ui::Size size = _tabbarButtonRect.isEmpty() ? ui::Size{kNewTabButtonWidth, kTabbarHeight} : _tabbarButtonRect.size();
    const double width = _bandKey.size() ? _bandKey.size()->width : _tabbarButtonRect.right;
    _tabbarButtonRect = ui::Rect::fromLTWH(width - size.width, kTitlebarHeight, size.width, size.height);
  }
}

// `t` is the bar's own animation value, so hiding flies the same path backwards without code of
// its own.
ui::Rect TopBand::flyingButtonRect(double t) const { return lerpRect(_titlebarButtonRect, _tabbarButtonRect, t); }

// The selected document.

void TopBand::onTabModelChanged() {
  TabRef selected = _tabModel.selectedOrNull();
  if (selected == _tab) return;
  // Must come before `listenTo`, which replaces `_tab`: until then `workspace()` is still the
  // document being left.
  if (Workspace* old = workspace()) old->searcher().focusNode().unfocus();
  listenTo(selected);
  notifyListeners();
}

void TopBand::listenTo(const TabRef& tab) {
  // The old subscriptions go while `_tab` still holds the old document.
  _workspaceSubscriptions.clear();
  _tab = tab;
  Workspace* document = workspace();
  if (!document) return;
  const auto notify = [this] { notifyListeners(); };
  _workspaceSubscriptions.push_back(document->listen(notify));
  _workspaceSubscriptions.push_back(document->searcher().listen(notify));
  _workspaceSubscriptions.push_back(document->searcher().focusNode().listen(notify));
  _workspaceSubscriptions.push_back(document->sidebar().listen(notify));
  _workspaceSubscriptions.push_back(document->editor().modeNotifier().listen(notify));
  _workspaceSubscriptions.push_back(document->editor().loadPhase().listen(notify));
  _workspaceSubscriptions.push_back(document->editingPages().listen(notify));
}

// The new-tab button.

namespace {

// The add icon in the current icon colour; does nothing while `enabled` is false.
ui::WidgetRef newTabIconButton(TopBand& band, ui::EdgeInsets padding, ui::BorderRadius radius,
                               std::optional<ui::BoxConstraints> constraints, bool enabled) {
  TabModel* tabs = &band.tabModel();
  return ui::make<MyIconButton>(MyIconButtonProps{
      .icon = SimpleSVGIcon("add"),
      .padding = padding,
      .constraints = constraints,
      .borderRadius = radius,
      .onPressed = enabled ? std::function<void()>([tabs] { tabs->openHome(); }) : std::function<void()>(),
      .tooltip = std::nullopt,
      .debugLabel = "NewTab",
      .key = ui::ValueKey(std::string("NewTab")),
  });
}

}  // namespace

ui::WidgetRef TopBand::newTabButtonForTabbar() {
  const bool animating = isTabbarAnimating();
  // Hidden by opacity instead of being left out, so the button keeps its slot and `measureButtons`
  // can find it through the key.
  return ui::Opacity({.opacity = animating ? 0.0 : 1.0,
                      .child = ui::SizedBox({.width = kNewTabButtonWidth,
                                             .child = newTabIconButton(*this, {}, ui::BorderRadius{},
                                                                       ui::BoxConstraints::expand(), !animating)}),
                      .key = _tabbarButtonKey});
}

ui::WidgetRef TopBand::newTabButtonForTitlebar(ui::WidgetRef spacer) {
  const bool animating = isTabbarAnimating();
  ui::WidgetRef slot;
  if (_isTabbarVisible) {
    // When the bar starts hiding from rest, this slot is what gets measured, so the spacer's 48 by
    // 48 is where the flight ends.
    slot = ui::SizedBox({.width = kNewTabButtonWidth, .height = kNewTabButtonWidth, .child = std::move(spacer)});
  } else {
    slot = newTabIconButton(*this, ui::EdgeInsets::all(kFlyingButtonPadding), ui::BorderRadius::circular(4), std::nullopt,
                            !animating);
  }
  return ui::Padding({.padding = ui::EdgeInsets::all(4),
                      .child = ui::Opacity({.opacity = !_isTabbarVisible && !animating ? 1.0 : 0.0,
                                            .child = std::move(slot),
                                            .key = _titlebarButtonKey})});
}

ui::WidgetRef TopBand::newTabButtonForAnimation() {
  return newTabIconButton(*this, ui::EdgeInsets::all(kFlyingButtonPadding), ui::BorderRadius::circular(4),
                          ui::BoxConstraints::expand(), false);
}

// The band view.

namespace {

class TopBandWidgetState final : public ui::State<TopBandWidget> {
  void initState() override {
    TabModel* tabs = widget().tabModel ? widget().tabModel : tabModelOf(context());
    // Without a model there is no band; `build` and `dispose` both allow for that.
    if (!tabs) return;
    _band = std::make_unique<TopBand>(*tabs, ui::vsyncOf(context()));
    _band->tabbarAnimation().addListener(this, [this] { setState({}); });
    _band->titlebarAnimation().addListener(this, [this] { setState({}); });
    _subscription = _band->listen([this] { setState({}); });
  }

  void dispose() override {
    if (!_band) return;
    // The listeners must go before `reset()`, since the band's destructor disposes the
    // controllers.
    _band->tabbarAnimation().removeListener(this);
    _band->titlebarAnimation().removeListener(this);
    _subscription.cancel();
    _band.reset();
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    if (!_band) return ui::SizedBox({});
    TopBand& band = *_band;
    const double titlebarHeight = band.titlebarAnimation().value() * TopBand::kTitlebarHeight;
    const double tabbarHeight = band.tabbarAnimation().value() * TopBand::kTabbarHeight;
    // Both bars keep their full height and are moved and clipped. With the title bar at 0.5 it
    // sits at -26 and the tab bar starts at 26. The title bar comes later in the list and so
    // covers the tab bar.
    std::vector<ui::WidgetRef> layers{
        ui::Positioned({.left = 0,
                        .top = titlebarHeight,
                        .right = 0,
                        .height = TopBand::kTabbarHeight,
                        .child = ui::make<Tabbar>(band, ui::ValueKey(std::string("Tabbar")))}),
        ui::Positioned({.left = 0,
                        .top = titlebarHeight - TopBand::kTitlebarHeight,
                        .right = 0,
                        .height = TopBand::kTitlebarHeight,
                        .child = ui::make<Titlebar>(band, ui::ValueKey(std::string("Titlebar")))}),
    };
    if (band.isTabbarAnimating()) {
      const ui::Rect rect = band.flyingButtonRect(band.tabbarAnimation().value());
      layers.push_back(ui::Positioned({.left = rect.left,
                                       .top = rect.top,
                                       .width = rect.width(),
                                       .height = rect.height(),
                                       .child = band.newTabButtonForAnimation(),
                                       .key = ui::ValueKey(std::string("FlyingNewTab"))}));
    }
    // The stack fills the box that carries `bandKey`, so rectangles measured against that key can
    // be used as positions in it unchanged.
    return ui::SizedBox({.height = titlebarHeight + tabbarHeight,
                         .child = ui::Stack({.fit = ui::StackFit::expand, .clip = true, .children = std::move(layers)}),
                         .key = band.bandKey()});
  }

  std::unique_ptr<TopBand> _band;
  ui::Subscription _subscription;
};

}  // namespace

std::unique_ptr<ui::StateBase> TopBandWidget::createState() const { return std::make_unique<TopBandWidgetState>(); }

}  // namespace vellora
