#include "app/base/temp_path.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_state.h"
#include "toolkit/base/errors.h"

namespace vellora {

std::filesystem::path platformTemporaryDirectory() {
  AppState& state = appState();
  if (state.platformTemporaryDirectory.empty()) {
    std::filesystem::path dir = std::filesystem::path(g_get_tmp_dir()) / ("vellora-" + std::to_string(getuid()));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Others must not read what the module writes there (documents, snapshots).
    chmod(dir.c_str(), 0700);
    state.platformTemporaryDirectory = dir;
  }
  return state.platformTemporaryDirectory;
}

ui::Future<void> ensureGlobalDirectories() {
  AppState& state = appState();
  if (!state.globalDirectoriesEnsured) {
    state.tempDir = platformTemporaryDirectory() / "tmp";
    std::filesystem::create_directories(state.tempDir);
    state.globalDirectoriesEnsured = true;
  }
  co_return;
}

std::filesystem::path temporaryDirectory() {
  AppState& state = appState();
  if (state.tempDir.empty()) throw ui::StateError("the temporary folder is not set up yet");
  return state.tempDir;
}

std::string generateUniqueTemporaryPath() {
  AppState& state = appState();
  const std::filesystem::path dir = temporaryDirectory();
  for (;;) {
    const std::string name = std::to_string(state.uniqueNameCounter++);
    std::error_code ec;
    // symlink_status: a dangling link still occupies the name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir / name, ec))) return (dir / name).string();
  }
}

}  // namespace vellora
