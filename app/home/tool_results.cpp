/*
 * Gives the instance a results folder named after its process id and a random number, and holds a
 * file lock in it from constructor to destructor. That lock is the sign of life: removeLeftOvers
 * deletes a folder only after taking its lock. The object also holds runs that their owner has
 * given up, and drops them through the event loop.
 */
#include "app/home/tool_results.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/base/temp_path.h"
#include "toolkit/base/errors.h"
#include "toolkit/base/event_loop.h"

namespace vellora {
namespace {

constexpr const char* kResultsFolder = "results";
constexpr const char* kLockFile = ".lock";

// Held by the folder's instance for as long as it runs; the kernel lets go when the process ends.
int lockFolder(const std::filesystem::path& folder) {
  const int fd = ::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // LOCK_NB makes a held lock fail at once instead of waiting for its owner. The lock belongs to
  // this one open of the file, so a second open is refused even within the same process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ToolResults& toolResults() { return appContext().extension<ToolResults>(); }

ToolResults::ToolResults() {
  const std::filesystem::path parent = temporaryDirectory() / kResultsFolder;
  std::filesystem::create_directories(parent);
  std::random_device random;
  // A name already taken or a lock that fails costs one attempt; after 100 of them the constructor
  // throws.
  for (int attempt = 0; attempt < 100 && _lock < 0; ++attempt) {
    const std::filesystem::path folder = parent / (std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000));
    std::error_code ec;
    if (!std::filesystem::create_directory(folder, ec)) continue;
    _lock = lockFolder(folder);
    if (_lock >= 0) _folder = folder;
  }
  if (_lock < 0) throw ui::StateError("no folder for tool results in " + parent.string());
}

ToolResults::~ToolResults() {
  *_alive = false;
  // The error code overload is used because a destructor must not throw.
  std::error_code ec;
  std::filesystem::remove_all(_folder, ec);
  ::close(_lock);
}

std::string ToolResults::newPath(const std::string& extension) {
  for (;;) {
    const std::filesystem::path path = _folder / (std::to_string(_counter++) + extension);
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link still counts as a used name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path.string();
  }
}

void ToolResults::remove(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) Logger::warn("[ToolResults] cannot remove a result: " + ec.message());
}

void ToolResults::keep(std::shared_ptr<void> run) {
  if (run && std::find(_kept.begin(), _kept.end(), run) == _kept.end()) _kept.push_back(std::move(run));
}

void ToolResults::release(const void* run) {
  // The posted call may run after this object is gone; the weak pointer then keeps it away from
  // _kept.
  ui::EventLoop::require().post([this, alive = std::weak_ptr<bool>(_alive), run] {
    if (alive.expired()) return;
    std::erase_if(_kept, [run](const std::shared_ptr<void>& kept) { return kept.get() == run; });
  });
}

int ToolResults::removeLeftOvers(const std::filesystem::path& temporaryFolder) {
  int removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(temporaryFolder / kResultsFolder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
    const int lock = lockFolder(it->path());
    // A running instance holds its lock; a folder that cannot even take one is left alone.
    if (lock < 0) continue;
    std::error_code gone;
    std::filesystem::remove_all(it->path(), gone);
    ::close(lock);
    if (!gone) ++removed;
  }
  if (removed > 0) Logger::debug("[ToolResults] removed " + std::to_string(removed) + " left-over results folders");
  return removed;
}

}  // namespace vellora
