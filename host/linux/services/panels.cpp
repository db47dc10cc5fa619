/*
 * Shows the desktop's file dialog for an open, save or choose-folder request and hands the chosen
 * paths to a callback. Show turns the options into a native chooser, with the allowed types run
 * through FilterForFileTypes, and returns without waiting. The answer comes with the "response"
 * signal: OnResponse collects the paths, deletes the panel and then calls the callback. The
 * pointer Show returned must not be used after that.
 */
#include "host/linux/services/panels.h"

#include <gtk/gtk.h>

#include <utility>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"

namespace gui {
namespace {

// An identifier may stand on several rows, one for each suffix: "public.jpeg" gives both "jpg" and
// "jpeg". The lookup therefore runs through the whole table and does not stop at the first match.
constexpr std::pair<const char*, const char*> kTypeIdentifiers[] = {
    {"com.adobe.pdf", "pdf"}, {"public.png", "png"},   {"public.jpeg", "jpg"}, {"public.jpeg", "jpeg"},
    {"public.tiff", "tiff"},  {"public.tiff", "tif"},  {"com.compuserve.gif", "gif"},
    {"public.plain-text", "txt"}};

// "public.plain-text" is in both tables, so it yields the suffix "txt" and the type "text/plain".
constexpr std::pair<const char*, const char*> kTypeMimes[] = {
    {"public.image", "image/*"}, {"public.text", "text/*"}, {"public.plain-text", "text/plain"}};

}  // namespace

FileTypeFilter FilterForFileTypes(const json& file_types) {
  FileTypeFilter filter;
  if (!file_types.is_array()) return filter;
  for (const json& type : file_types) {
    if (!type.is_string()) continue;
    std::string text = type.get<std::string>();
    bool known = false;
    for (const auto& [identifier, suffix] : kTypeIdentifiers) {
      if (text == identifier) {
        filter.suffixes.emplace_back(suffix);
        known = true;
      }
    }
    for (const auto& [identifier, mime] : kTypeMimes) {
      if (text == identifier) {
        filter.mimeTypes.emplace_back(mime);
        known = true;
      }
    }
    if (known) continue;
    // Drops one leading dot, so ".PDF" becomes "PDF". ".tar.gz" becomes "tar.gz", which still
    // holds a dot and is left out by the test below.
    if (!text.empty() && text[0] == '.') text.erase(0, 1);
    // Reverse-domain identifiers we do not know name no suffix.
    if (!text.empty() && text.find('.') == std::string::npos && text.find('/') == std::string::npos) {
      filter.suffixes.push_back(std::move(text));
    }
  }
  return filter;
}

FilePanel* FilePanel::Show(GtkWindow* parent, const PanelOptions& options, std::function<void(json items)> done) {
  auto* panel = new FilePanel();
  panel->_done = std::move(done);
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (options.save) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
  } else if (options.directories && !options.files) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  }
  panel->_native = gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = panel->chooser();
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel->_native), TRUE);
  // GTK does not allow multiple selection in save mode, so the option is ignored there.
  if (!options.save) gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  const FileTypeFilter types = FilterForFileTypes(options.fileTypes);
  // When no type was recognised, no filter is added and the user can pick any file.
  if (!types.empty() && action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name;
    for (const std::string& suffix : types.suffixes) {
      gtk_file_filter_add_suffix(filter, suffix.c_str());
      // Builds the label the user sees from the same entries: "jpg" and "jpeg" give "*.jpg,
      // *.jpeg".
      name += (name.empty() ? "*." : ", *.") + suffix;
    }
    for (const std::string& mime : types.mimeTypes) {
      gtk_file_filter_add_mime_type(filter, mime.c_str());
      name += (name.empty() ? "" : ", ") + mime;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }
  if (options.dir && !options.dir->empty()) {
    GFile* folder = g_file_new_for_path(options.dir->c_str());
    gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
    g_object_unref(folder);
  }
  if (options.save && options.name) gtk_file_chooser_set_current_name(chooser, options.name->c_str());
  g_signal_connect(panel->_native, "response", G_CALLBACK(OnResponse), panel);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel->_native));
  return panel;
}

GtkFileChooser* FilePanel::chooser() const { return GTK_FILE_CHOOSER(_native); }

FilePanel::~FilePanel() {
  // Comes before the destroy, so that no late response reaches a panel that is being deleted.
  g_signal_handlers_disconnect_by_data(_native, this);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(_native));
  g_object_unref(_native);
}

void FilePanel::OnResponse(GtkFileChooserNative* native, int response, FilePanel* self) {
  // A default json is null, the answer for a cancelled panel.
  json items;
  if (response == GTK_RESPONSE_ACCEPT) {
    items = json::array();
    GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native));
    for (guint i = 0, n = g_list_model_get_n_items(files); i < n; ++i) {
      auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
      char* path = g_file_get_path(file);
      if (path == nullptr) {
        Log("[panel] chosen item has no local path, left out");
      } else if (!g_utf8_validate(path, -1, nullptr)) {
        Log("[panel] file name isn't UTF-8, left out");
      } else {
        items.push_back(path);
      }
      g_free(path);
      g_object_unref(file);
    }
    g_object_unref(files);
    // When every chosen item was left out, the answer is the same null as for a cancel, so the
    // callback never sees an empty array.
    if (items.empty()) items = nullptr;
  }
  // The callback is taken out first because the delete destroys `_done` along with the panel.
  auto done = std::move(self->_done);
  delete self;
  if (done) done(std::move(items));
}

}  // namespace gui
