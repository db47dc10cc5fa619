/*
 * Keeps this program's recent files in the desktop's shared list. Add registers a path under
 * kApplication, and Load picks out the entries carrying that name and sorts them by the time this
 * program noted them. Clear removes the entries nobody else uses and writes the current time to a
 * file; Load hides whatever is not newer than that time. Entry times and the cleared time must
 * stay in the same unit, microseconds since the Unix epoch. The free functions at the end work on
 * the one Default instance.
 */
#include "host/linux/services/recent_files.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/linux/services/temp_dir.h"

namespace gui {
namespace {

// When this program last noted the entry, in microseconds; -1 when it never did.
std::int64_t OurStamp(GtkRecentInfo* info) {
  if (!gtk_recent_info_has_application(info, RecentFiles::kApplication)) return -1;
  const char* exec = nullptr;
  guint count = 0;
  GDateTime* stamp = nullptr;
  if (!gtk_recent_info_get_application_info(info, RecentFiles::kApplication, &exec, &count, &stamp)) return -1;
  // Seconds and the microsecond part are joined: 12 s and 500 µs give 12000500. An entry of ours
  // without a time counts as 0, not as -1, so it is still listed until the first Clear.
  return stamp != nullptr ? g_date_time_to_unix(stamp) * G_USEC_PER_SEC + g_date_time_get_microsecond(stamp) : 0;
}

}  // namespace

RecentFiles::RecentFiles(GtkRecentManager* manager, std::string cleared_stamp_path)
    : _manager(GTK_RECENT_MANAGER(g_object_ref(manager))), _clearedStampPath(std::move(cleared_stamp_path)) {}

RecentFiles::~RecentFiles() { g_object_unref(_manager); }

RecentFiles& RecentFiles::Default() {
  // Never deleted, so the manager is not released during process exit.
  static RecentFiles* files = new RecentFiles(gtk_recent_manager_get_default(), StateDir() + "/recent-cleared");
  return *files;
}

std::int64_t RecentFiles::ClearedStamp() const {
  const auto text = ReadWholeFile(_clearedStampPath);
  // A missing or unreadable stamp gives -1, which is below any entry of ours and so hides nothing.
  if (!text) return -1;
  try {
    return std::stoll(*text);
  } catch (const std::exception&) {
    return -1;
  }
}

json RecentFiles::Load() const {
  const std::int64_t cleared = ClearedStamp();
  std::vector<std::pair<std::int64_t, std::string>> ours;
  GList* items = gtk_recent_manager_get_items(_manager);
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* info = static_cast<GtkRecentInfo*>(l->data);
    const std::int64_t stamp = OurStamp(info);
    // With a cleared time of 5000000, an entry at 5000000 stays hidden and one at 5000001 is
    // shown.
    if (stamp < 0 || stamp <= cleared) continue;
    char* path = g_filename_from_uri(gtk_recent_info_get_uri(info), nullptr, nullptr);
    if (path != nullptr && g_utf8_validate(path, -1, nullptr)) ours.emplace_back(stamp, path);
    g_free(path);
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  // Newest first; entries with equal times keep the order the manager gave them.
  std::stable_sort(ours.begin(), ours.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  json list = json::array();
  for (const auto& [stamp, path] : ours) list.push_back({{"url", path}, {"visitedAt", 0}});
  return list;
}

void RecentFiles::Add(const std::string& path) {
  if (path.empty()) return;
  // The length is passed, so a name with an embedded NUL is refused too and not silently cut short
  // by c_str() below.
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    Log("[recent] file name isn't UTF-8, not noted");
    return;
  }
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    Log("[recent] not an absolute path, not noted: " + path);
    return;
  }
  // Guesses from the name alone, without opening the file. GTK needs a MIME type for the entry,
  // hence the fallback below.
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  gchar* mime = type != nullptr ? g_content_type_get_mime_type(type) : nullptr;
  GtkRecentData data{};
  data.mime_type = mime != nullptr ? mime : const_cast<char*>("application/pdf");
  data.app_name = const_cast<char*>(kApplication);
  data.app_exec = const_cast<char*>("vellora %f");
  gtk_recent_manager_add_full(_manager, uri, &data);
  g_free(mime);
  g_free(type);
  g_free(uri);
}

void RecentFiles::Clear() {
  GList* items = gtk_recent_manager_get_items(_manager);
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* info = static_cast<GtkRecentInfo*>(l->data);
    if (OurStamp(info) < 0) continue;
    gsize count = 0;
    g_strfreev(gtk_recent_info_get_applications(info, &count));
    // A count of 1 means the entry is ours alone. Shared ones stay, and the stamp written below
    // hides them.
    if (count == 1) gtk_recent_manager_remove_item(_manager, gtk_recent_info_get_uri(info), nullptr);
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  const std::string dir = _clearedStampPath.substr(0, _clearedStampPath.rfind('/'));
  g_mkdir_with_parents(dir.c_str(), 0700);
  // Written even when nothing was removed. Adding a hidden path again gives it a later time, which
  // brings it back into Load.
  if (!WriteFileAtomically(_clearedStampPath, std::to_string(g_get_real_time()))) {
    Log("[recent] can't write " + _clearedStampPath);
  }
}

json LoadHistoryItems() { return RecentFiles::Default().Load(); }

void AddHistoryItem(const std::string& path) { RecentFiles::Default().Add(path); }

void ClearHistory() { RecentFiles::Default().Clear(); }

}  // namespace gui
