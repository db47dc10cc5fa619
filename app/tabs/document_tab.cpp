/*
 * Starts a document's load when its tab is selected, and reads the location from a saved entry.
 */
#include "app/tabs/document_tab.h"

#include "app/base/logger.h"

namespace vellora {

void DocumentTab::_didSelect() {
  ui::unawaited(ensureLoaded());
  TabData::_didSelect();
}

std::optional<std::string> documentTabURLOf(const ui::Json& entry) {
  const ui::Json& url = entry["url"];
  if (url.isString() && !url.asString().empty()) return url.asString();
  std::string keys;
  if (entry.isObject()) {
    for (const auto& [key, value] : entry.asObject()) keys += (keys.empty() ? "" : ", ") + key;
  }
  // Names only the entry's keys, such as "type, selected", never their values.
  Logger::warn("[workspace] 标签页状态里没有可用的 url,跳过: [" + keys + "]", "Workspace");
  return std::nullopt;
}

}  // namespace vellora
