// The application view of a window: theme (light or dark by the theme mode, changes animated),
// language and text direction, shortcuts and actions, scroll behaviour and a navigator whose
// first page is `home`. The root view and the fallback screen are both one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/base/safe_scroll.h"
#include "app/l10n/locale.h"
#include "app/l10n/localizations_widget.h"
#include "app/prefs/prefs.h"
#include "app/theme/theme_data.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/shortcuts.h"

namespace vellora {

using LocaleResolution = std::function<Locale(std::span<const Locale> preferred, std::span<const Locale> supported)>;

struct AppViewProps {
  std::optional<ui::GlobalKey> navigatorKey;
  std::string title;
  std::shared_ptr<const ThemeData> theme;
  std::shared_ptr<const ThemeData> darkTheme;  // the light theme when none
  ThemeMode themeMode = ThemeMode::system;
  ui::Duration themeAnimationDuration = std::chrono::milliseconds(200);
  std::optional<Locale> locale;  // none: the system's languages
  LocaleResolution localeResolution;  // the first supported locale of the preferred ones when none
  std::vector<Locale> supportedLocales;
  // The application's keys and actions, nearer the views than the toolkit's own.
  ui::ShortcutMap shortcuts;
  ui::ActionMap actions;
  std::shared_ptr<const ui::ScrollBehavior> scrollBehavior;
  std::vector<ui::NavigatorObserver*> navigatorObservers;  // must outlive the view
  ui::WidgetBuilder home;
  ui::Key key;
};

class AppView final : public ui::StatefulWidget {
public:
  explicit AppView(AppViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const AppViewProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// The theme `mode` picks for a platform of `platform` brightness.
bool usesDarkTheme(ThemeMode mode, ui::Brightness platform);

}  // namespace vellora
