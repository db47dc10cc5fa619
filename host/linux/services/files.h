// File services: extended attributes in the "user." namespace, write access, revealing a file in the
// file manager and opening it with its default application.
#pragma once

#include <string>

namespace gui {

// "user." + key, unless the key already names the user namespace.
std::string UserXAttrName(const std::string& key);

// The folder's URI that reveals `path` when the file manager has no D-Bus service.
std::string ParentFolderURI(const std::string& path);

}  // namespace gui
