// The services that need the module's window: the engine's cursor, panels, popup menus and printing. Each answers when the
// user is done with it.
#include <gtk/gtk.h>

#include <utility>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/gui/window.h"
#include "host/linux/services/cursors.h"
#include "host/linux/services/menus.h"
#include "host/linux/services/native_window.h"
#include "host/linux/services/panels.h"
#include "host/linux/services/printing.h"

namespace gui {

GtkWindow* GtkWindowOf(Window& window) {
  if (auto* native = dynamic_cast<NativeWindow*>(&window)) return native->gtk_window();
  // Requests come from what the user is working in.
  GApplication* application = g_application_get_default();
  return application != nullptr && GTK_IS_APPLICATION(application)
             ? gtk_application_get_active_window(GTK_APPLICATION(application))
             : nullptr;
}

void SetCursor(Window& window, const std::string& name) {
  // Never the active window: the engine's connection may belong to a window in the background.
  auto* native = dynamic_cast<NativeWindow*>(&window);
  GtkWindow* gtk_window = native != nullptr ? native->gtk_window() : nullptr;
  if (gtk_window != nullptr) ApplyCursor(CursorTarget(gtk_window), name);
}

void ShowOpenPanel(Window& window, const json& file_types, bool allows_multiple_selection, bool can_choose_directories,
                   bool can_choose_files, const std::optional<std::string>& dir, std::function<void(json items)> done) {
  PanelOptions options;
  options.fileTypes = file_types;
  options.multiple = allows_multiple_selection;
  options.directories = can_choose_directories;
  options.files = can_choose_files;
  options.dir = dir;
  FilePanel::Show(GtkWindowOf(window), options, std::move(done));
}

void ShowSavePanel(Window& window, const json& file_types, const std::optional<std::string>& dir,
                   const std::optional<std::string>& name_field, std::function<void(json items)> done) {
  PanelOptions options;
  options.save = true;
  options.fileTypes = file_types;
  options.dir = dir;
  options.name = name_field;
  FilePanel::Show(GtkWindowOf(window), options, std::move(done));
}

void PopupMenu(Window& window, const json& menu, Point screen_position, std::function<void(std::string intent)> done) {
  const std::unique_ptr<Menu> unpacked = UnpackMenu(menu);
  GtkWindow* gtk_window = GtkWindowOf(window);
  GtkWidget* parent = gtk_window != nullptr ? gtk_window_get_child(gtk_window) : nullptr;
  if (parent == nullptr) {
    Log("[menu] no window to show the menu in");
    done("");
    return;
  }
  // Screen points grow upwards from the bottom (ConvertPointToScreen); the menu goes at the same
  // point of the window's content, measured from its top left corner.
  const Rect frame = window.rect();
  const Point at{screen_position.x - frame.x, window.GetScreenSize().height - screen_position.y - frame.y};
  PopupMenuSession::Show(parent, *unpacked, at, std::move(done));
}

void Print(Window& window, const std::string& path, std::function<void()> done) {
  Printing::ShowDialog(GtkWindowOf(window), path, std::move(done));
}

}  // namespace gui
