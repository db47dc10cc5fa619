// The strip above the tab contents: the title bar the module draws itself (52 high) over the tab
// bar (32 high). `TopBand` is the window's state of both: which document the controls act on,
// whether each bar shows (both animated over 500 ms), and the new-tab button that flies between
// its place in the title bar and its place in the tab bar.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/base/logger.h"
#include "app/tabs/tab_data.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/subscription.h"
#include "toolkit/painting/edge_insets.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/key.h"

namespace vellora {

class TabModel;
class Workspace;

class TopBand final : public ui::ChangeNotifier, public Logging {
public:
  static constexpr double kTitlebarHeight = 52;
  static constexpr double kHiddenTitlebarHeight = 32;  // the host's title area without our bar
  static constexpr double kTabbarHeight = 32;
  static constexpr double kNewTabButtonWidth = 48;
  static constexpr ui::Duration kAnimationDuration = std::chrono::milliseconds(500);

  TopBand(TabModel& tabModel, ui::FrameScheduler* vsync);
  ~TopBand() override;
  TopBand(const TopBand&) = delete;
  TopBand& operator=(const TopBand&) = delete;

  TabModel& tabModel() const { return _tabModel; }
  // 1: the bar is fully shown.
  ui::AnimationController& tabbarAnimation() { return *_tabbarAnimation; }
  ui::AnimationController& titlebarAnimation() { return *_titlebarAnimation; }
  bool isTabbarVisible() const { return _isTabbarVisible; }
  bool isTabbarAnimating() const { return _tabbarAnimation->isAnimating(); }
  bool titlebarVisible() const;
  bool fullScreen() const;

  // The selected tab as last seen, and the same when it is a document tab.
  const TabRef& tab() const { return _tab; }
  Workspace* workspace() const;
  // A loaded document tab outside the page organizer: the document controls work.
  bool enabled() const;
  bool sidebarVisible() const;
  static ui::EdgeInsets buttonPadding() { return ui::EdgeInsets::symmetric(4, 2); }

  // The new-tab button in its three places. `spacer` is the title bar's draggable area that
  // stands in the button's slot while the tab bar shows.
  ui::WidgetRef newTabButtonForTabbar();
  ui::WidgetRef newTabButtonForTitlebar(ui::WidgetRef spacer);
  ui::WidgetRef newTabButtonForAnimation();
  // The flying button's place for the tab bar animation's value `t`.
  ui::Rect flyingButtonRect(double t) const;
  const ui::GlobalKey& bandKey() const { return _bandKey; }
  const ui::GlobalKey& tabbarButtonKey() const { return _tabbarButtonKey; }
  const ui::GlobalKey& titlebarButtonKey() const { return _titlebarButtonKey; }

private:
  bool wantedTabbarVisibility() const;
  void setTabbarVisible(bool visible);
  void startTabbarAnimation();
  void measureButtons(bool showing);
  std::optional<ui::Rect> bandRectOf(const ui::GlobalKey& key) const;
  void onTabModelChanged();
  void listenTo(const TabRef& tab);
  void onTitlebarFlagChanged();
  void onPreferenceChanged();
  void onListAnimationEnd();

  TabModel& _tabModel;
  TabRef _tab;
  std::unique_ptr<ui::AnimationController> _tabbarAnimation;
  std::unique_ptr<ui::AnimationController> _titlebarAnimation;
  bool _isTabbarVisible = false;
  ui::Rect _tabbarButtonRect;
  ui::Rect _titlebarButtonRect;
  ui::GlobalKey _bandKey, _tabbarButtonKey, _titlebarButtonKey;
  ui::Subscription _tabModelSubscription, _titlebarSubscription, _fullScreenSubscription, _animationEndSubscription,
      _preferenceSubscription;
  // The selected document's notifications.
  std::vector<ui::Subscription> _workspaceSubscriptions;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The band: the title bar over the tab bar, as high as both show, with the flying new-tab button
// on top while the tab bar animates. It makes the window's `TopBand` and disposes it with itself.
class TopBandWidget final : public ui::StatefulWidget {
public:
  // The window's tab model when none is given.
  explicit TopBandWidget(TabModel* tabModel = nullptr, ui::Key key = {})
      : StatefulWidget(std::move(key)), tabModel(tabModel) {}
  TabModel* const tabModel;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
