#include "app/home/home_mode.h"

#include "app/app_state.h"
#include "app/home/home_views.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/locale_resolution.h"
#include "app/main/app_view.h"
#include "app/main/application_widget.h"
#include "app/window/application_window.h"

namespace vellora {

const std::vector<HomeMode>& homeModes() {
  static const std::vector<HomeMode> modes{
      {"default", "DoNothingIntent", "home", "bird-house"},
      {"combine", "ToolMergeIntent", "merge", "diagram-merge-down"},
      {"split", "ToolSplitIntent", "split", "layers"},
      {"compress", "ToolBatchCompressIntent", "compress", "zip-file-compress"},
      {"password", "ToolBatchChangePasswordIntent", "protect", "lock-1"},
  };
  return modes;
}

const HomeMode* getHomeModeByIntentType(const std::string& intentType) {
  for (const auto& mode : homeModes()) {
    if (mode.intentType == intentType) return &mode;
  }
  return nullptr;
}

const HomeMode* getHomeModeById(const std::string& id) {
  for (const auto& mode : homeModes()) {
    if (mode.id == id) return &mode;
  }
  return nullptr;
}

int HomeMode::index() const {
  const auto& modes = homeModes();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

ui::WidgetRef HomeMode::contents() const {
  if (id == "default") return DefaultModeContents();
  return HomeToolPage(*this);
}

std::string HomeMode::label(const AppLocalizations& texts) const { return std::string(texts.getString(labelKey)); }

std::string HomeMode::label() const {
  // Titles are asked outside any view (logs, the crash context), so the table follows the window.
  std::optional<Locale> chosen;
  if (AppState* state = currentAppState(); state && state->hasWindow()) chosen = win().locale().value();
  const Locale locale = chosen ? *chosen : resolveAppLocale(systemLocales(), applicationSupportedLocales());
  std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(locale);
  return texts ? label(*texts) : labelKey;
}

}  // namespace vellora
