/*
 * Resolves the temporary folders and hands out names in them, keeping folders, flag and name
 * counter in the app context. ensureGlobalDirectories() sets the "tmp" folder; until it is set,
 * temporaryDirectory() and generateUniqueTemporaryPath() throw.
 */
#include "app/base/temp_path.h"

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "fileio/private_dir.h"
#include "toolkit/base/errors.h"

namespace vellora {

std::filesystem::path platformTemporaryDirectory() {
  AppContext& state = appContext();
  if (state.platformTemporaryDirectory.empty()) {
    // Others must neither read what the module writes there (documents, snapshots, message logs)
    // nor have made the folder for it.
    std::string why;
    const auto dir = fileio::privateTempDir(&why);
    // A message can come with a usable folder, which is then only logged; without a folder it
    // becomes part of the error.
    if (!why.empty()) Logger::warn("[temp] " + why);
    if (!dir) throw ui::StateError("no private temporary folder: " + why);
    state.platformTemporaryDirectory = *dir;
  }
  return state.platformTemporaryDirectory;
}

ui::Future<void> ensureGlobalDirectories() {
  AppContext& state = appContext();
  if (!state.globalDirectoriesEnsured) {
    state.tempDir = platformTemporaryDirectory() / "tmp";
    std::filesystem::create_directories(state.tempDir);
    // Set last, so that a failed creation throws with the flag still false and the next call tries
    // again.
    state.globalDirectoriesEnsured = true;
  }
  co_return;
}

std::filesystem::path temporaryDirectory() {
  AppContext& state = appContext();
  if (state.tempDir.empty()) throw ui::StateError("the temporary folder is not set up yet");
  return state.tempDir;
}

std::string generateUniqueTemporaryPath() {
  AppContext& state = appContext();
  const std::filesystem::path dir = temporaryDirectory();
  for (;;) {
    // The counter moves on with every try, so two calls in a row differ even if nothing was
    // created at the first path.
    const std::string name = std::to_string(state.uniqueNameCounter++);
    std::error_code ec;
    // symlink_status: a dangling link still occupies the name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir / name, ec))) return (dir / name).string();
  }
}

}  // namespace vellora
