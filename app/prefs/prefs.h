// The user's preferences: typed names, defaults and ranges over the settings dictionary "prefs",
// which the window's start reply brings (never loaded with "/Config.Load").
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/logger.h"
#include "app/l10n/locale.h"
#include "app/prefs/fitting_type.h"
#include "app/storage/storage.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/subscription.h"

namespace vellora {

enum class ThemeMode { system, light, dark };

class Prefs : public ui::ChangeNotifier, public Logging {
public:
  Prefs();

  // Once per instance, from the start reply's "userName" and "prefs".
  void init(const std::string& userName, ui::Json stored);
  bool initialized() const { return _initialized; }
  Storage& storage();

  std::string author() const;
  void setAuthor(const std::string& value);
  bool alwaysShowTabs() const;
  void setAlwaysShowTabs(bool value);
  bool saveWithoutPrompt() const;
  void setSaveWithoutPrompt(bool value);
  bool startupWithLastWindows() const;
  void setStartupWithLastWindows(bool value);
  bool openDocumentInNewWindow() const;
  bool recordMessages() const;
  ThemeMode themeMode() const;
  void setThemeMode(ThemeMode mode);
  std::optional<Locale> locale() const;
  void setLocale(const std::optional<Locale>& locale);
  double viewportZoom() const;
  void setViewportZoom(double zoom);
  FittingType viewportFittingType() const;
  void setViewportFittingType(FittingType type);
  bool hasMigratedLegacyV3() const;
  void didMigrateLegacyV3();

  // Always the current `alwaysShowTabs`; notifies only when it changes.
  ui::ValueNotifier<bool>& alwaysShowTabsNotifier() { return _alwaysShowTabsNotifier; }

private:
  const Storage& requireStorage() const;

  std::unique_ptr<Storage> _storage;
  bool _initialized = false;
  ui::ValueNotifier<bool> _alwaysShowTabsNotifier{false};
  ui::Subscription _storageSubscription;
};

// The running instance's preferences, created on first use.
Prefs& prefs();

}  // namespace vellora
