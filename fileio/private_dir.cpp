/*
 * Finds or makes a folder of mode 0700 that belongs to the current user. privateTempDir offers a
 * place in the runtime folder first and then a per-user name in the temp folder, each vetted by
 * ensurePrivateDir, and falls back to a new random name when both are refused. Nothing is
 * remembered between calls, so the checks run again each time.
 */
#include "fileio/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fileio {
namespace {

// A later reason replaces an earlier one, and success leaves the string as it was.
void say(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
}

std::filesystem::path sharedTempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] == '/' ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

}  // namespace

std::optional<std::filesystem::path> ensurePrivateDir(const std::filesystem::path& dir, std::string* why) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    say(why, "cannot make " + dir.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  struct stat info {};
  // lstat looks at the entry itself, so a link is refused even when it leads to a folder.
  if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    say(why, dir.string() + " is not a folder");
    return std::nullopt;
  }
  if (info.st_uid != ::getuid()) {
    say(why, dir.string() + " belongs to another user");
    return std::nullopt;
  }
  // Others who could write into it may have planted links or files of their own.
  if ((info.st_mode & 0022) != 0) {
    say(why, dir.string() + " is writable by others");
    return std::nullopt;
  }
  // 0755 gets this far, since 0755 & 0022 is 0, and is narrowed to 0700; 0775 has already been
  // refused.
  if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    say(why, "cannot close " + dir.string() + " to others: " + std::strerror(errno));
    return std::nullopt;
  }
  return dir;
}

std::optional<std::filesystem::path> privateTempDir(std::string* why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()) {
      if (auto dir = ensurePrivateDir(std::filesystem::path(runtime) / "vellora", why)) return dir;
    }
  }
  const std::filesystem::path root = sharedTempRoot();
  const std::string name = "vellora-" + std::to_string(::getuid());
  if (auto dir = ensurePrivateDir(root / name, why)) return dir;
  // Someone else holds the usual name: a folder of our own that nobody can take in advance.
  std::string pattern = (root / (name + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    say(why, "cannot make a private folder in " + root.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  return std::filesystem::path(pattern);
}

}  // namespace fileio
