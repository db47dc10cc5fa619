// The platform services this build does not have yet: each says so in the log and answers as
// "nothing there" (no recent files, a cancelled panel, an empty clipboard, no menu choice), so
// that the module goes on.
#include <gtk/gtk.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/gui/platform.h"

namespace gui {

namespace {

void NotAvailable(const std::string& what) { Log("[services] not available in this build: " + what); }

}  // namespace

void SetCursor(const std::string& name) {
  // The engine's names that CSS spells otherwise.
  const std::string css = name == "arrow" ? "default" : name == "ibeam" ? "text" : name;
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  GtkWindow* window = app != nullptr ? gtk_application_get_active_window(app) : nullptr;
  if (window != nullptr) {
    if (GtkWidget* child = gtk_window_get_child(window)) gtk_widget_set_cursor_from_name(child, css.c_str());
  }
}

void SetLastPDFDocumentURL(const std::string& /*path*/) { NotAvailable("the crash reports' last document"); }

void Print(Window& /*window*/, const std::string& /*path*/, std::function<void()> done) {
  NotAvailable("printing");
  done();
}

void RequestReview() { Log("[services] no review prompt on this platform"); }

json LoadHistoryItems() {
  NotAvailable("recent files");
  return json::array();
}

void ClearHistory() { NotAvailable("recent files"); }

void AddHistoryItem(const std::string& /*path*/) { NotAvailable("recent files"); }

void ShowOpenPanel(Window& /*window*/, const json& /*file_types*/, bool /*allows_multiple_selection*/,
                   bool /*can_choose_directories*/, bool /*can_choose_files*/, const std::optional<std::string>& /*dir*/,
                   std::function<void(json items)> done) {
  NotAvailable("the open panel");
  done(nullptr);
}

void ShowSavePanel(Window& /*window*/, const json& /*file_types*/, const std::optional<std::string>& /*dir*/,
                   const std::optional<std::string>& /*name_field*/, std::function<void(json items)> done) {
  NotAvailable("the save panel");
  done(nullptr);
}

void ShowFileViewer(const std::string& /*path*/) { NotAvailable("showing files in the file manager"); }

void OpenFile(const std::string& /*path*/) { NotAvailable("opening files in other programs"); }

bool IsWritableFile(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

std::string GetFileXAttr(const std::string& /*path*/, const std::string& /*key*/) {
  NotAvailable("extended attributes");
  return {};
}

void SetFileXAttr(const std::string& /*path*/, const std::string& /*key*/, const std::string& /*value*/) {
  NotAvailable("extended attributes");
}

void RemoveFileXAttr(const std::string& /*path*/, const std::string& /*key*/) { NotAvailable("extended attributes"); }

void ReadClipboard(bool /*formats_only*/, std::function<void(json items)> done) {
  NotAvailable("the clipboard");
  done(json::array());
}

void WriteClipboard(const json& /*items*/) { NotAvailable("the clipboard"); }

void ClearClipboard() { NotAvailable("the clipboard"); }

json GetAvailableFontFamilies() {
  NotAvailable("the font list");
  return json::array();
}

void PopupMenu(Window& /*window*/, const json& /*menu*/, Point /*screen_position*/,
               std::function<void(std::string intent)> done) {
  NotAvailable("popup menus");
  done("");
}

}  // namespace gui
