// The recent-files list is the desktop's own (GtkRecentManager), seen through this program's entries
// only: what other programs noted is never listed, changed or removed.
#pragma once

#include <cstdint>
#include <string>

#include "host/gui/json.h"

typedef struct _GtkRecentManager GtkRecentManager;

namespace gui {

class RecentFiles {
public:
  // `manager` is kept referenced. `cleared_stamp_path` keeps when the list was last cleared, for
  // entries that other programs share and that therefore stay in the desktop's list.
  RecentFiles(GtkRecentManager* manager, std::string cleared_stamp_path);
  ~RecentFiles();
  RecentFiles(const RecentFiles&) = delete;
  RecentFiles& operator=(const RecentFiles&) = delete;

  // The desktop's manager and "$XDG_STATE_HOME/vellora/recent-cleared".
  static RecentFiles& Default();

  // [{"url": path, "visitedAt": 0}], most recent first.
  json Load() const;
  void Add(const std::string& path);
  // Removes the entries only this program noted; shared ones are hidden from Load until added again.
  void Clear();

  // The name this program registers its entries under.
  static constexpr const char* kApplication = "vellora";

private:
  std::int64_t ClearedStamp() const;

  GtkRecentManager* _manager;
  std::string _clearedStampPath;
};

}  // namespace gui
