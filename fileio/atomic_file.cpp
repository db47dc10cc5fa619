#include "fileio/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace fileio {
namespace {

constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

std::string randomSuffix() {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  std::string suffix(kSuffixLength, 'X');
  for (char& c : suffix) c = kNameCharacters[pick(random)];
  return suffix;
}

bool isTemporaryName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0) return false;
  return name.find_first_not_of(kNameCharacters, prefix.size()) == std::string::npos;
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems refuse to sync a folder; the rename itself has happened.
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, std::string prefix, mode_t mode, Naming naming)
    : _target(std::move(target)), _prefix(std::move(prefix)) {
  _folder = _target.has_parent_path() ? _target.parent_path() : std::filesystem::path(".");
  removeStaleTemporaries(_folder, _prefix, std::chrono::system_clock::now());
  // Naming the file at the end goes through /proc; without it the file is named from the start.
  if (naming == Naming::unnamedWhenPossible && ::access("/proc/self/fd", X_OK) == 0) {
    _fd = ::open(_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    _unnamed = _fd >= 0;
  }
  if (!_unnamed) openNamed();
  // Before the first byte: a copy of a private document is never readable by others, not even
  // part-way through the write.
  if (::fchmod(_fd, mode) != 0) {
    const int error = errno;
    discard();
    errno = error;
    fail("cannot set the mode of a file in " + _folder.string());
  }
}

void AtomicFile::discard() {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  if (!_committed && !_temporary.empty()) ::unlink(_temporary.c_str());
  _temporary.clear();
}

void AtomicFile::openNamed() {
  std::string pattern = (_folder / (_prefix + "XXXXXX")).string();
  _fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (_fd < 0) fail("cannot write in " + _folder.string());
  _temporary = pattern;
  // Tells a later write that this file is in use, also when it is not recent.
  ::flock(_fd, LOCK_EX | LOCK_NB);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(_fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail("cannot write in " + _folder.string());
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::filesystem::path AtomicFile::linkUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(_fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = _folder / (_prefix + randomSuffix());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno != EEXIST) fail("cannot name the new file in " + _folder.string());
  }
  errno = EEXIST;
  fail("cannot name the new file in " + _folder.string());
}

void AtomicFile::commit(Sync sync) {
  if (_committed) return;
  if (sync == Sync::yes && ::fsync(_fd) != 0) fail("cannot sync the new file in " + _folder.string());
  if (_unnamed) {
    // Locked like a named file, for the moment between the link and the rename.
    ::flock(_fd, LOCK_EX | LOCK_NB);
    _temporary = linkUnnamed();
  }
  if (::rename(_temporary.c_str(), _target.c_str()) != 0) fail("cannot replace " + _target.string());
  _committed = true;
  if (sync == Sync::yes) syncFolder(_folder);
  ::close(_fd);
  _fd = -1;
}

int removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix,
                           std::chrono::system_clock::time_point before) {
  int removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path path = it->path();
    if (!isTemporaryName(path.filename().string(), prefix)) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) continue;
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    if (changed >= before) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // A write still holds the lock; the writer of a killed save holds nothing.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino &&
        opened.st_dev == info.st_dev && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace fileio
