// The module's temporary folder ("tmp" in the platform's temporary directory, shared by every
// window) and unique paths in it for tool results, thumbnails and snapshots.
#pragma once

#include <filesystem>
#include <string>

#include "toolkit/base/future.h"

namespace vellora {

// The platform's temporary directory: a private per-user folder (mode 0700) unless start-up or a
// test has set one.
std::filesystem::path platformTemporaryDirectory();

// Creates the module's temporary folder once per instance.
ui::Future<void> ensureGlobalDirectories();
std::filesystem::path temporaryDirectory();

// A path in the temporary folder that nothing uses at the time of the call; creates nothing.
std::string generateUniqueTemporaryPath();

}  // namespace vellora
