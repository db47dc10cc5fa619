/*
 * Puts together the root of a window from the parts it is given. ApplicationWidgetState turns
 * preferences and window state into the props of an AppView, whose first page is made by home():
 * the top band and tab contents, wrapped in the title bar direction, the menus, the drop overlay
 * and the window scope. Changes arrive through subscriptions that call setState, and the two
 * smaller states compare with the last value they saw so that they act only on a real change.
 */
#include "app/main/application_widget.h"

#include "app/app_state.h"
#include "app/base/crash_reporter.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/localizations_widget.h"
#include "app/main/app_view.h"
#include "app/main/dragging_urls_overlay.h"
#include "app/tabs/window_scope.h"
#include "app/actions/application_menus.h"
#include "app/prefs/prefs.h"
#include "app/tabs/tab_model.h"
#include "app/theme/colors.h"
#include "app/theme/my_theme_manager.h"
#include "app/trace/tracer.h"
#include "app/trace/usage_tracker.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/focus_widget.h"

namespace vellora {
namespace {

constexpr auto kSurfaceAnimation = std::chrono::milliseconds(200);

// Navigation breadcrumbs for crash reports.
class BreadcrumbObserver final : public ui::NavigatorObserver {
public:
  // A push goes from the covered route to the new one and a pop goes back: opening "b" over "a"
  // records from a, to b, and closing it records from b, to a.
  void didPush(ui::Route& route, ui::Route* previous) override { add("didPush", previous, &route); }
  void didPop(ui::Route& route, ui::Route* previous) override { add("didPop", &route, previous); }
  void didReplace(ui::Route* newRoute, ui::Route* oldRoute) override { add("didReplace", oldRoute, newRoute); }
  void didRemove(ui::Route& route, ui::Route* previous) override { add("didRemove", &route, previous); }

private:
  // Either route may be null, and its key is then left out of the data. Without an application
  // state there is no reporter to write to, so the breadcrumb is dropped.
  static void add(const std::string& state, ui::Route* from, ui::Route* to) {
    AppState* app = currentAppState();
    if (!app) return;
    ui::Json data = ui::Json::object({{"state", state}});
    if (from) data.set("from", from->settings().name);
    if (to) data.set("to", to->settings().name);
    app->crashReporter().addBreadcrumb(
        {.type = "navigation", .category = "navigation", .message = "", .level = "info", .data = std::move(data)});
  }
};

// Rebuilds only when a file drag over the window starts or ends.
class DraggingSelector final : public ui::StatefulWidget {
public:
  DraggingSelector(ApplicationWindow& window, ui::WidgetRef content, std::function<ui::WidgetRef(double)> ripple)
      : window(window), content(std::move(content)), ripple(std::move(ripple)) {}
  // Held by reference, so the window must outlive this widget and its state.
  ApplicationWindow& window;
  const ui::WidgetRef content;
  const std::function<ui::WidgetRef(double)> ripple;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class DraggingSelectorState final : public ui::State<DraggingSelector> {
  void initState() override {
    // Taken before listening starts, so a drag already under way shows in the first build and the
    // first notification has a value to compare with.
    _dragging = widget().window.urlDraggingSession() != nullptr;
    _subscription = widget().window.listen([this] {
      const bool dragging = widget().window.urlDraggingSession() != nullptr;
      // The window also notifies while the answer stays the same; the comparison keeps those calls
      // from rebuilding the stack.
      if (dragging != _dragging) setState([&] { _dragging = dragging; });
    });
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    // The content stays the first layer with or without a drag, so the overlay is drawn above it
    // and its own position never changes.
    std::vector<ui::WidgetRef> layers{widget().content};
    // The session is read again here, not stored, because it may have ended since the listener
    // last ran. The overlay needs both the flag and a live session.
    if (URLDraggingSession* session = widget().window.urlDraggingSession(); _dragging && session) {
      layers.push_back(ui::make<DraggingURLsOverlay>(
          DraggingURLsOverlayProps{.session = session, .rippleAnimation = widget().ripple}));
    }
    return ui::Stack({.fit = ui::StackFit::expand, .children = std::move(layers)});
  }

  bool _dragging = false;
  ui::Subscription _subscription;
};

std::unique_ptr<ui::StateBase> DraggingSelector::createState() const {
  return std::make_unique<DraggingSelectorState>();
}

class ApplicationWidgetState final : public ui::State<ApplicationWidget> {
  void initState() override {
    ApplicationWindow& window = win();
    _themeMode = prefs().themeMode();
    _prefs = prefs().listen([this] { onPrefsChanged(); });
    _brightness = window.brightness().listen([this] { setState({}); });
    // The new locale is not stored here: build reads it from the window, so an empty setState is
    // enough.
    _locale = window.locale().listen([this] { setState({}); });
    usageTracker().start();
  }

  // Pairs with the start in initState, so usage is tracked just as long as the root view's state
  // lives.
  void dispose() override { usageTracker().stop(); }

  void onPrefsChanged() {
    // Preferences other than the theme mode also lead here, and the comparison lets them pass
    // without rebuilding the whole view.
    const ThemeMode mode = prefs().themeMode();
    if (mode != _themeMode) setState([&] { _themeMode = mode; });
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    const RootViewParts& parts = widget().props.parts;
    ApplicationWindow& window = win();
    // The navigator gets plain pointers. The breadcrumb observer is a member of this state for
    // that reason; those added from the parts must outlive the view as well.
    std::vector<ui::NavigatorObserver*> observers{&_breadcrumbs, &tracer()};
    observers.insert(observers.end(), parts.navigatorObservers.begin(), parts.navigatorObservers.end());
    return ui::make<AppView>(AppViewProps{
        .navigatorKey = window.navigatorKey(),
        .title = "Vellora",
        .theme = std::make_shared<const ThemeData>(MyThemeManager::light()),
        .darkTheme = std::make_shared<const ThemeData>(MyThemeManager::dark()),
        .themeMode = _themeMode,
        .themeAnimationDuration = kSurfaceAnimation,
        .locale = window.locale().value(),
        .localeResolution = resolveAppLocale,
        .supportedLocales = applicationSupportedLocales(),
        .shortcuts = parts.shortcuts ? parts.shortcuts() : ui::ShortcutMap{},
        .actions = parts.actions ? parts.actions() : ui::ActionMap{},
        .scrollBehavior = std::make_shared<const SafeScrollBehavior>(),
        .navigatorObservers = std::move(observers),
        .home = [parts](ui::BuildContext&) { return home(parts); }});
  }

  // Runs when the navigator builds its first page, on the copy of the parts that the builder
  // captured, and asks for the window's tab model at that time.
  static ui::WidgetRef home(const RootViewParts& parts) {
    ApplicationWindow& window = win();
    // Null when the window has no tab model or one of another type. It is passed on as it is, so
    // the top band and tab contents builders must accept null.
    auto* tabs = dynamic_cast<TabModel*>(window.tabModel());
    std::vector<ui::WidgetRef> column;
    if (parts.topBand) column.push_back(parts.topBand(tabs));
    // The tab contents are second in the column with a top band and first without one; the key
    // identifies them in either place.
    column.push_back(ui::Expanded({.fit = ui::FlexFit::tight,
                                   .child = parts.tabContents ? parts.tabContents(tabs) : ui::SizedBox({}),
                                   .key = ui::ValueKey(std::string("TabContents"))}));
    // TitlebarDirection has to sit inside the page: there the ambient direction is that of the
    // locale AppView resolved, which is what the title bar should follow.
    ui::WidgetRef content = ui::make<TitlebarDirection>(TitlebarDirectionProps{
        .child = ui::make<ApplicationMenus>(ui::DefaultTextStyleScope({
            .style = MyThemeManager::defaultTextStyle(),
            .child = ui::AnimatedContainer({.color = Grey::g50,
                                            .duration = kSurfaceAnimation,
                                            .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                 .children = std::move(column)})}),
        }))});
    return WindowScope(window, ui::FocusScope({.debugLabel = "Application",
                                               .child = ui::make<DraggingSelector>(window, std::move(content),
                                                                                   parts.rippleAnimation)}));
  }

  ThemeMode _themeMode = ThemeMode::system;
  BreadcrumbObserver _breadcrumbs;
  // The listeners capture this state, so their subscriptions are kept as its members and not
  // beyond it.
  ui::Subscription _prefs, _brightness, _locale;
};

class TitlebarDirectionState final : public ui::State<TitlebarDirection> {
  // Looking up the direction here, not in build, lets a change of the ambient direction reach the
  // host even though the child stays the same.
  void didChangeDependencies() override {
    const ui::TextDirection direction = ui::Directionality::of(context());
    if (_told == direction) return;
    _told = direction;
    win().setTitlebarLayoutDirection(direction == ui::TextDirection::rtl);
  }
  ui::WidgetRef build(ui::BuildContext&) override { return widget().props.child; }

  // Empty until the first report, so the first direction is sent even when it is left to right.
  std::optional<ui::TextDirection> _told;
};

}  // namespace

std::unique_ptr<ui::StateBase> ApplicationWidget::createState() const {
  return std::make_unique<ApplicationWidgetState>();
}

std::unique_ptr<ui::StateBase> TitlebarDirection::createState() const {
  return std::make_unique<TitlebarDirectionState>();
}

}  // namespace vellora
