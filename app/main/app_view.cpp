/*
 * Builds the widget tree around the application's navigator. Each build picks a theme from the
 * mode and the platform brightness, resolves one locale from the preferred list, and then wraps
 * the navigator from the inside out: actions, shortcuts, scrolling, localization, theme. The state
 * keeps only a subscription; the rest is worked out again from the props and the context.
 */
#include "app/main/app_view.h"

#include "app/l10n/locale_resolution.h"
#include "app/l10n/localizations_widget.h"
#include "toolkit/engine/platform_dispatcher.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/media_query.h"

namespace vellora {
namespace {

class AppViewState final : public ui::State<AppView> {
  void initState() override {
    // build reads the system's locales afresh, so a change only has to trigger a rebuild. Without
    // a dispatcher there is nothing to listen to.
    if (auto* dispatcher = ui::PlatformDispatcher::maybeOf())
      _locales = dispatcher->locales().listen([this] { setState({}); });
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppViewProps& p = widget().props;
    const ui::Brightness platform = ui::MediaQuery::platformBrightnessOf(context);
    auto theme = usesDarkTheme(p.themeMode, platform) && p.darkTheme ? p.darkTheme : p.theme;

    // A chosen locale becomes a list of one, so the system's languages no longer count.
    std::vector<Locale> preferred = p.locale ? std::vector<Locale>{*p.locale} : systemLocales();
    // basicLocaleListResolution throws when the supported list is empty, so the props must name at
    // least one locale.
    const Locale locale = p.localeResolution ? p.localeResolution(preferred, p.supportedLocales)
                                             : basicLocaleListResolution(preferred, p.supportedLocales);

    // Copied into the route's builder, which can then run after this build without reaching back
    // to the props. Without a home the page is an empty box.
    ui::WidgetBuilder home = p.home;
    ui::WidgetRef navigator = ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [home](ui::BuildContext& context) { return home ? home(context) : ui::SizedBox({}); }}},
        .observers = p.navigatorObservers,
        .key = p.navigatorKey ? ui::Key(*p.navigatorKey) : ui::Key()});
    // The application's keys and actions sit inside the toolkit's own (focus traversal, scrolling,
    // activate, dismiss), so they answer first and the toolkit's still work where they do not.
    ui::WidgetRef inner = std::move(navigator);
    if (!p.actions.empty()) inner = ui::Actions({.actions = p.actions, .child = std::move(inner)});
    if (!p.shortcuts.empty()) {
      inner = ui::Shortcuts({.shortcuts = p.shortcuts, .child = std::move(inner), .debugLabel = "<Application Shortcuts>"});
    }
    ui::WidgetRef actions = ui::Actions({.actions = ui::defaultActions(), .child = std::move(inner)});
    ui::WidgetRef shortcuts = ui::Shortcuts({.shortcuts = ui::defaultShortcuts(),
                                             .child = std::move(actions),
                                             .debugLabel = "<Default WidgetsApp Shortcuts>"});
    ui::WidgetRef scrolling = ui::make<ui::ScrollConfiguration>(
        p.scrollBehavior ? p.scrollBehavior : std::make_shared<const ui::ScrollBehavior>(), std::move(shortcuts));
    return AnimatedTheme({.data = theme,
                          .duration = p.themeAnimationDuration,
                          .child = LocalizationsScope({.locale = locale, .child = std::move(scrolling)})});
  }

  ui::Subscription _locales;
};

}  // namespace

std::unique_ptr<ui::StateBase> AppView::createState() const { return std::make_unique<AppViewState>(); }

bool usesDarkTheme(ThemeMode mode, ui::Brightness platform) {
  switch (mode) {
    case ThemeMode::light: return false;
    case ThemeMode::dark: return true;
    case ThemeMode::system: return platform == ui::Brightness::dark;
  }
  // Reached only by a value outside the enumerators, which counts as light.
  return false;
}

}  // namespace vellora
