/*
 * Reads and writes extended attributes and hands files to the desktop. Functions that touch a
 * given file check its path first and do nothing, or return an empty or false result, when it is
 * unusable. Opening and revealing are asynchronous: they return at once, and their callbacks own a
 * heap copy of the string they need. Revealing asks the file manager over D-Bus and opens the
 * parent folder when that fails.
 */
#include "host/linux/services/files.h"

#include <gio/gio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/gui/log.h"
#include "host/gui/platform.h"

namespace gui {
namespace {

// An empty path is refused silently, a name that isn't UTF-8 with a log line.
bool UsablePath(const std::string& path) {
  if (path.empty()) return false;
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    Log("[file] file name isn't UTF-8, refused");
    return false;
  }
  return true;
}

std::string FileURI(const std::string& path) {
  // Needs an absolute path; for a relative one GLib returns null and the result is "", which
  // LaunchDefault ignores.
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  return text;
}

void LaunchDefault(const std::string& uri) {
  if (uri.empty()) return;
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // This copy was made for the callback, since the caller's string may be gone by now; it is
        // deleted here on success and failure alike.
        auto* uri = static_cast<std::string*>(data);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          Log("[file] can't open " + *uri + ": " + error->message);
          g_error_free(error);
        }
        delete uri;
      },
      new std::string(uri));
}

}  // namespace

// The search looks at position 0 only: "page" becomes "user.page", "user.page" stays as it is.
std::string UserXAttrName(const std::string& key) { return key.rfind("user.", 0) == 0 ? key : "user." + key; }

std::string ParentFolderURI(const std::string& path) {
  gchar* dir = g_path_get_dirname(path.c_str());
  std::string uri = FileURI(dir);
  g_free(dir);
  return uri;
}

std::string GetFileXAttr(const std::string& path, const std::string& key) {
  if (!UsablePath(path) || key.empty()) return "";
  const std::string name = UserXAttrName(key);
  // The size is asked first and the value read second, and another process may change the
  // attribute between the two calls. If it grew, the read fails with ERANGE and both steps are
  // repeated, up to three times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    // A missing attribute, an error and an empty value all give "", so callers can't tell them
    // apart.
    if (size <= 0) return "";
    std::string value(static_cast<size_t>(size), '\0');
    const ssize_t read = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (read >= 0) {
      // The value may have shrunk since the size was asked; this cuts off the unused zero bytes.
      value.resize(static_cast<size_t>(read));
      return value;
    }
    if (errno != ERANGE) return "";  // ERANGE: it grew in between, ask again
  }
  return "";
}

// The flags are 0, so an existing attribute is replaced and a missing one created. Failure isn't
// reported.
void SetFileXAttr(const std::string& path, const std::string& key, const std::string& value) {
  if (!UsablePath(path) || key.empty()) return;
  ::setxattr(path.c_str(), UserXAttrName(key).c_str(), value.data(), value.size(), 0);
}

void RemoveFileXAttr(const std::string& path, const std::string& key) {
  if (!UsablePath(path) || key.empty()) return;
  ::removexattr(path.c_str(), UserXAttrName(key).c_str());
}

bool IsWritableFile(const std::string& path) { return UsablePath(path) && ::access(path.c_str(), W_OK) == 0; }

void OpenFile(const std::string& path) {
  if (UsablePath(path)) LaunchDefault(FileURI(path));
}

void ShowFileViewer(const std::string& path) {
  if (!UsablePath(path) || FileURI(path).empty()) return;
  // The file manager selects the file when it offers the desktop's interface; else its folder opens.
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Ownership of this string passes along the chain: it is deleted here when there is no
        // bus, otherwise by the callback of the D-Bus call.
        auto* path = static_cast<std::string*>(data);
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (bus == nullptr) {
          LaunchDefault(ParentFolderURI(*path));
          delete path;
          return;
        }
        const std::string uri = FileURI(*path);
        const char* uris[] = {uri.c_str(), nullptr};
        // ShowItems takes an array of URIs and a startup ID, left empty here. After five seconds
        // without an answer the call fails, and the callback opens the folder instead.
        g_dbus_connection_call(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              auto* path = static_cast<std::string*>(data);
              GError* error = nullptr;
              GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
              if (reply != nullptr) {
                g_variant_unref(reply);
              } else {
                g_error_free(error);
                LaunchDefault(ParentFolderURI(*path));
              }
              delete path;
            },
            path);
        // The pending call keeps the connection alive by itself.
        g_object_unref(bus);
      },
      new std::string(path));
}

}  // namespace gui
