// The window's key table: key sets bound to application intents at the root of the view tree,
// and the reverse lookup that menus use to show a command's keys. On Linux the command modifier
// is Control and the second modifier is Alt.
#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <vector>

#include "toolkit/widgets/shortcuts.h"

namespace vellora {

struct ApplicationShortcut {
  std::shared_ptr<const ui::LogicalKeySet> keys;
  ui::IntentRef intent;
};

class ApplicationShortcuts {
public:
  ApplicationShortcuts();
  // In table order; one intent per key set.
  const std::vector<ApplicationShortcut>& entries() const { return _entries; }
  ui::ShortcutMap shortcutMap() const;
  // The key set bound to an intent class (the last one in table order), or null.
  const ui::LogicalKeySet* keySetOf(std::type_index intentType) const;

private:
  std::vector<ApplicationShortcut> _entries;
  mutable std::map<std::type_index, const ui::LogicalKeySet*> _intentType2KeySet;
};

// The running instance's table, made on first use.
ApplicationShortcuts& applicationShortcuts();
const ui::LogicalKeySet* getApplicationShortcut(std::type_index intentType);

}  // namespace vellora
