/*
 * Finds the program's private folders and reads and writes small files in them. Failures are
 * logged where noted and come back as nullopt or false.
 */
#include "host/linux/services/temp_dir.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fileio/atomic_file.h"
#include "fileio/private_dir.h"
#include "host/gui/log.h"

namespace gui {

std::optional<std::string> EnsurePrivateDir(const std::string& dir) {
  std::string why;
  const auto made = fileio::ensurePrivateDir(dir, &why);
  if (!made) Log("[temp] refusing " + dir + ": " + why);
  return made ? std::optional<std::string>(made->string()) : std::nullopt;
}

std::optional<std::string> PrivateTempDir() {
  std::string why;
  const auto dir = fileio::privateTempDir(&why);
  // `why` can be set although a folder was found, so the log depends on it and not on `dir`.
  if (!why.empty()) Log("[temp] " + why + (dir ? "; using " + dir->string() : ""));
  return dir ? std::optional<std::string>(dir->string()) : std::nullopt;
}

std::string StateDir() {
  const char* state = g_getenv("XDG_STATE_HOME");
  // A relative value is ignored, as the XDG rules ask, and the home folder is used.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/vellora";
  return std::string(g_get_home_dir()) + "/.local/state/vellora";
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  try {
    const std::filesystem::path target(path);
    // For "recent-cleared" the temporary name starts with "recent-cleared.".
    fileio::AtomicFile file(target, target.filename().string() + ".", 0600);
    file.write(bytes);
    file.commit();
    return true;
  } catch (const std::system_error& e) {
    Log(std::string("[temp] ") + e.what());
    return false;
  }
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // An empty file gives "" and not nullopt: copying nothing sets a fail bit on `out` only, which
  // is not checked.
  if (in.bad()) return std::nullopt;
  return out.str();
}

}  // namespace gui
