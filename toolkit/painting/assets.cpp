/*
 * Finds the program's asset folder and turns relative names into paths below it. An explicitly set
 * root wins over the searched default, and both sit in one process-wide state behind a mutex.
 * assetPath screens the name first and then asks assetRoot, which runs the search at the first
 * call that needs it. readFileBytes stands apart from that state and takes a path from anywhere.
 */
#include "toolkit/painting/assets.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

namespace ui {

namespace {

namespace fs = std::filesystem;

struct AssetRootState {
  std::mutex mutex;
  fs::path explicitRoot;
  // Unset means not searched yet; an empty path is a remembered failure, so a fruitless search is
  // not repeated.
  std::optional<fs::path> searched;  // the default, looked up once
};

AssetRootState& state() {
  static AssetRootState s;  // one asset folder per process: it belongs to the installed program
  return s;
}

bool isDirectory(const fs::path& p) {
  std::error_code ec;
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  return fs::is_directory(p, ec);
}

fs::path executableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

fs::path searchDefault() {
  if (const char* env = std::getenv("VELLORA_ASSET_DIR"); env && *env) return fs::path(env);
  fs::path dir = executableFolder();
  if (dir.empty()) return {};
  if (fs::path installed = dir / ".." / "share" / "vellora" / "assets"; isDirectory(installed / "icons"))
    return installed.lexically_normal();
  for (fs::path d = dir;; d = d.parent_path()) {
    if (isDirectory(d / "assets" / "icons")) return d / "assets";
    // The parent of the root is the root itself, so without this test the climb would not end.
    if (d == d.root_path() || d.parent_path() == d) break;
  }
  return {};
}

bool acceptable(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos)
    return false;
  // Whole components are compared: `a..b/c.png` passes, `a/../c.png` does not.
  for (const auto& part : fs::path(relative)) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

}  // namespace

void setAssetRoot(fs::path root) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.explicitRoot = std::move(root);
}

fs::path assetRoot() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.explicitRoot.empty()) return s.explicitRoot;
  if (!s.searched) s.searched = searchDefault();
  return *s.searched;
}

std::optional<fs::path> assetPath(std::string_view relative) {
  if (!acceptable(relative)) return std::nullopt;
  fs::path root = assetRoot();
  if (root.empty()) return std::nullopt;
  return root / fs::path(relative);
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const fs::path& path, std::uintmax_t maxBytes) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // Checked before the buffer is allocated, so `maxBytes` bounds the memory as well.
  if (ec || size == 0 || size > maxBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(size);
  // A file that shrank since its size was taken gives a short read, which counts as failure.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

}  // namespace ui
