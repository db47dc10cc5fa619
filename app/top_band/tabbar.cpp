/*
 * Lays out the row of tabs and keeps it in step with the band, the tab model and the title bar's
 * animation. A change in any of the three calls setState, and the widths are then worked out
 * inside a LayoutBuilder, where the available width is known. The builder hands the tab width to
 * the model's controller before it creates the list that uses the same controller. The new-tab
 * button fills what the left bar and the list leave.
 */
#include "app/top_band/tabbar.h"

#include <algorithm>
#include <cmath>

#include "app/controls/container/ui_front_ends.h"
#include "app/tabs/tab_model.h"
#include "app/tabs/tab_view.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/top_band/top_band.h"
#include "app/top_band/view_options.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"

namespace vellora {
namespace {

constexpr double kDividerWidth = 0.5;

// The dragged tab's empty slot.
ui::WidgetRef dragPlaceholder(ui::BuildContext& context) {
  return ui::Padding({.padding = ui::EdgeInsets::all(4),
                      .child = ui::DecoratedBox({.decoration = {.border = ui::Border::all(Theme::of(context).dividerColor, 1),
                                                                .borderRadius = ui::BorderRadius::circular(4)}})});
}

class TabbarState final : public ui::State<Tabbar> {
  void initState() override {
    TopBand& band = widget().band;
    _bandSubscription = band.listen([this] { setState({}); });
    _tabsSubscription = band.tabModel().listen([this] { setState({}); });
    band.titlebarAnimation().addListener(this, [this] {
      // The list's width changes with the left bar: it must not jump to the selected tab meanwhile.
      widget().band.tabModel().controller().setCanScroll(false);
      setState({});
    });
  }

  void dispose() override {
    // The three registrations capture this state, so they end here; a later notification would
    // call setState on a state that is gone.
    widget().band.titlebarAnimation().removeListener(this);
    _bandSubscription.cancel();
    _tabsSubscription.cancel();
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    // Copied because the layout builder runs after this method returns and captures the colours by
    // value.
    const ThemeEx colors = ThemeEx::of(context);
    const bool light = theme.brightness == ui::Brightness::light;
    TopBand* band = &widget().band;
    return ui::LayoutBuilder({.builder = [band, light, colors](ui::BuildContext&, const ui::BoxConstraints& constraints) {
      TabModel& tabs = band->tabModel();
      auto& controller = tabs.controller();
      const double width = constraints.maxWidth;
      // Moves against the animation: at value 0 the bar has its full 120, at 0.25 it has 90, and
      // at 1 it is 0 and left out of the row.
      const double leftBar = (1 - band->titlebarAnimation().value()) * Tabbar::kLeftBarWidth;
      // In a window narrower than the button and the left bar together the difference is negative;
      // the list then gets 0.
      const double listWidth = std::max(0.0, width - TopBand::kNewTabButtonWidth - leftBar);
      controller.itemExtent = Tabbar::tabWidth(width, leftBar, controller.length());
      std::vector<ui::WidgetRef> row;
      if (leftBar > 0) {
        row.push_back(ui::Container({
            .alignment = ui::AlignmentDirectional::centerEnd(),
            .padding = ui::EdgeInsetsDirectional::fromSTEB(0, 0, 8, 0),
            .decoration = ui::BoxDecoration{.color = colors.tabbarColor,
                                            .border = ui::Border{.right = ui::BorderSide{colors.borderColor, kDividerWidth}}},
            .width = leftBar,
            .child = ui::ClipRect({.child = ui::make<ViewOptionsButton>(*band)}),
        }));
      }
      const ui::Duration duration = controller.animationDuration();
      row.push_back(ui::SizedBox({
          .width = listWidth,
          .child = UITableView<TabRef>({
              .controller = &controller,
              .itemBuilder = [&tabs, duration](ui::BuildContext&, int, const TabRef& tab) -> ui::WidgetRef {
                return ui::make<TabView>(tab, duration, &tabs);
              },
              .dragPlaceholderBuilder = [](ui::BuildContext& context, int, const TabRef&) { return dragPlaceholder(context); },
              .key = ui::ValueKey(std::string("TabList")),
          }),
      }));
      std::optional<ui::Border> divider;
      if (light) divider = ui::Border{.left = ui::BorderSide{colors.borderColor, kDividerWidth}};
      row.push_back(ui::Expanded({.child = ui::DecoratedBox({.decoration = {.color = colors.tabbarColor, .border = divider},
                                                              .child = band->newTabButtonForTabbar()})}));
      return ui::DecoratedBox({.decoration = {.color = colors.tabbarColor,
                                              .border = ui::Border{.bottom = ui::BorderSide{colors.borderColor, kDividerWidth}}},
                               .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(row)})});
    }});
  }

  ui::Subscription _bandSubscription, _tabsSubscription;
};

}  // namespace

std::unique_ptr<ui::StateBase> Tabbar::createState() const { return std::make_unique<TabbarState>(); }

// An empty bar counts as one tab, so nothing is divided by zero. The share is rounded up: three
// tabs in 700 units have a share of 233.3 and get 234 each, 702 in all, slightly more than the
// list's room. A share of 80 gives 100, and the tabs then need clearly more room than the list
// has.
double Tabbar::tabWidth(double width, double leftBar, int count) {
  const double share = (width - TopBand::kNewTabButtonWidth - leftBar) / std::max(count, 1);
  return std::ceil(std::max(share, kMinTabWidth));
}

}  // namespace vellora
