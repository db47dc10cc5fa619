// Open and save panels as GtkFileChooserNative. A panel answers once, when the user is done; nothing
// waits for it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gui/json.h"

typedef struct _GtkFileChooser GtkFileChooser;
typedef struct _GtkFileChooserNative GtkFileChooserNative;
typedef struct _GtkWindow GtkWindow;

namespace gui {

struct PanelOptions {
  bool save = false;
  json fileTypes;
  bool multiple = false;
  bool directories = false;
  bool files = true;
  std::optional<std::string> dir;
  std::optional<std::string> name;
};

// What a panel lets the user choose, from the module's allowed types: file suffixes ("pdf", ".PDF")
// and the common type identifiers ("com.adobe.pdf", "public.image"). Empty when anything goes.
struct FileTypeFilter {
  std::vector<std::string> suffixes;
  std::vector<std::string> mimeTypes;
  bool empty() const { return suffixes.empty() && mimeTypes.empty(); }
};
FileTypeFilter FilterForFileTypes(const json& file_types);

class FilePanel {
public:
  // Shows the panel; `done` gets the chosen paths (an array) or null when cancelled, and then the
  // panel deletes itself.
  static FilePanel* Show(GtkWindow* parent, const PanelOptions& options, std::function<void(json items)> done);

  GtkFileChooser* chooser() const;
  GtkFileChooserNative* native() const { return _native; }

private:
  FilePanel() = default;
  ~FilePanel();
  static void OnResponse(GtkFileChooserNative* native, int response, FilePanel* self);

  GtkFileChooserNative* _native = nullptr;
  std::function<void(json)> _done;
};

}  // namespace gui
