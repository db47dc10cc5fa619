// The diagnostics report of a window: the core's facts about the machine and the process, plus
// the screens, this window, the appearance and the accessibility settings as GTK sees them.
#include <gtk/gtk.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "host/gui/diagnostics.h"
#include "host/linux/window_impl.h"

namespace gui {

namespace {

// Whole numbers for the report, halves rounded away from zero: 10.5 becomes 11 and -0.5 becomes
// -1.
json Rounded(double x, double y, double width, double height) {
  return json::array({std::lround(x), std::lround(y), std::lround(width), std::lround(height)});
}

// False also stands for missing settings or an unknown property. The property is looked up first
// because GTK prints a warning when an unknown one is read.
bool SettingFlag(GtkSettings* settings, const char* name) {
  if (settings == nullptr || g_object_class_find_property(G_OBJECT_GET_CLASS(settings), name) == nullptr) return false;
  gboolean value = FALSE;
  g_object_get(settings, name, &value, nullptr);
  return value;
}

// GTK hands out a copy of the string, freed here once it is in `text`; missing settings or a null
// value give an empty string.
std::string SettingText(GtkSettings* settings, const char* name) {
  if (settings == nullptr) return {};
  char* value = nullptr;
  g_object_get(settings, name, &value, nullptr);
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

// A desktop setting of GNOME's, when its schema is installed.
bool DesktopFlag(const char* schema_id, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  // GSettings ends the program when a schema or key does not exist, so both are checked before the
  // settings object is made. TRUE searches the parent sources too.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
  if (schema == nullptr) return false;
  const bool has_key = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  if (!has_key) return false;
  GSettings* settings = g_settings_new(schema_id);
  const bool value = g_settings_get_boolean(settings, key);
  g_object_unref(settings);
  return value;
}

}  // namespace

// Adds to the core's report, so keys set here replace the core's of the same name. "window" is
// missing when the window is gone; the other parts are written regardless.
json WindowImpl::GetDiagnostics() {
  json report = GetSystemDiagnostics();
  // Assigning keys to a JSON value of another type would throw, so anything but an object is
  // replaced by an empty one.
  if (!report.is_object()) report = json::object();
  GtkWindow* window = gtk_window();
  GdkDisplay* display = gdk_display_get_default();
  GdkSurface* surface = window != nullptr ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
  // Only a mapped window is on a monitor. Otherwise this stays null and every screen reports
  // "hasWindow" as false.
  GdkMonitor* window_monitor = display != nullptr && surface != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))
                                   ? gdk_display_get_monitor_at_surface(display, surface)
                                   : nullptr;

  json screens = json::array();
  if (display != nullptr) {
    GListModel* monitors = gdk_display_get_monitors(display);
    const guint count = g_list_model_get_n_items(monitors);
    for (guint i = 0; i < count; ++i) {
      auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
      GdkRectangle area{};
      gdk_monitor_get_geometry(monitor, &area);
      const char* model = gdk_monitor_get_model(monitor);
      const char* connector = gdk_monitor_get_connector(monitor);
      // GTK 4 names no primary monitor, so the first in the list counts as the main one. The
      // refresh rate comes in thousandths of a hertz: 59940 gives 59.94, rounded to 60.
      json screen = {{"frame", Rounded(area.x, area.y, area.width, area.height)},
                     {"scale", static_cast<double>(gdk_monitor_get_scale_factor(monitor))},
                     {"main", i == 0},
                     {"hasWindow", monitor == window_monitor},
                     {"name", model != nullptr ? model : connector != nullptr ? connector : ""},
                     {"maxFps", std::lround(gdk_monitor_get_refresh_rate(monitor) / 1000.0)}};
      const std::string gpu = GpuOfConnector(connector != nullptr ? connector : "");
      if (!gpu.empty()) screen["gpu"] = gpu;
      screens.push_back(std::move(screen));
      // The list returned a new reference; the comparison above needs only the pointer.
      g_object_unref(monitor);
    }
  }
  report["screens"] = std::move(screens);

  if (window != nullptr) {
    const Rect frame = rect();
    // Without a toplevel surface no state flag is set, and the window counts as not minimized.
    const GdkToplevelState state =
        surface != nullptr && GDK_IS_TOPLEVEL(surface) ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState{};
    // The frame comes from rect(), so a maximized or full-screen window reports the size it will
    // return to. "occluded" means unmapped here: a window merely covered by others is not reported
    // as occluded.
    report["window"] = {{"frame", Rounded(frame.x, frame.y, frame.width, frame.height)},
                        {"backingScale", static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window)))},
                        {"fullScreen", static_cast<bool>(gtk_window_is_fullscreen(window))},
                        {"key", static_cast<bool>(gtk_window_is_active(window))},
                        {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)))},
                        {"occluded", !gtk_widget_get_mapped(GTK_WIDGET(window))},
                        {"miniaturized", (state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0},
                        {"onActiveSpace", true}};
  }

  GtkSettings* settings = gtk_settings_get_default();
  const std::string theme = SettingText(settings, "gtk-theme-name");
  // The same test as in WindowImpl::SendSystemState, so the report agrees with the brightness the
  // module is told. A theme such as Adwaita-dark counts as dark even without the preference.
  const bool dark = SettingFlag(settings, "gtk-application-prefer-dark-theme") || g_str_has_suffix(theme.c_str(), "-dark");
  report["darkMode"] = dark ? 1 : 0;
  // The null check matters for "reduceMotion": SettingFlag gives false without settings, which
  // negated would claim that animations are off. The contrast test looks for the name anywhere, so
  // HighContrastInverse matches too. The entries fixed at false are not read from any setting.
  report["accessibility"] = {
      {"reduceMotion", settings != nullptr && !SettingFlag(settings, "gtk-enable-animations")},
      {"reduceTransparency", false},
      {"increaseContrast", theme.find("HighContrast") != std::string::npos},
      {"differentiateWithoutColor", false},
      {"invertColors", false},
      {"voiceOver", DesktopFlag("org.gnome.desktop.a11y.applications", "screen-reader-enabled")},
  };
  return report;
}

}  // namespace gui
