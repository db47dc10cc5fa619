/*
 * Holds the table of home modes and finds entries by intent class, by id or by position. A mode
 * copied out of the table still finds its place and its page through its id. contents() picks that
 * page: the built-in Home view, a page supplied by the window's collaborators, or HomeToolPage as
 * the fallback.
 */
#include "app/home/home_mode.h"

#include "app/base/app_context.h"
#include "app/home/home_views.h"
#include "app/window/application_window.h"
#include "app/l10n/app_localizations.h"
#include "app/controls/shell_texts.h"

namespace vellora {

const std::vector<HomeMode>& homeModes() {
  // Built once and not changed afterwards, so the pointers that the two lookups return into it
  // stay valid.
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
  AppContext* context = currentAppContext();
  if (context && context->hasWindow()) {
    if (const auto& page = win().collaborators().homeToolPage) {
      // A null widget means that the collaborator has no page for this id; HomeToolPage then takes
      // over.
      if (ui::WidgetRef tool = page(id)) return tool;
    }
  }
  return HomeToolPage(*this);
}

std::string HomeMode::label(const AppLocalizations& texts) const { return std::string(texts.getString(labelKey)); }

std::string HomeMode::label() const { return shellText(nullptr, labelKey); }

}  // namespace vellora
