/*
 * Moves and replaces files so that a target changes only once its new content is complete, and
 * shortens paths and byte counts to text. A move first awaits the given mover; a filesystem error
 * from it is logged and leads to a copy over the target, after which the source is removed. Both
 * the copy and the direct replacement write beside the target first and keep the permission bits
 * of a file already there.
 */
#include "app/base/file_util.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "fileio/atomic_file.h"

#include "app/base/logger.h"

namespace vellora {
namespace {

// Changes only the bytes A to Z, whatever the locale, so the bytes of UTF-8 characters pass
// through unchanged.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Text without a scheme, with another scheme, or that GLib cannot turn into a file name comes back
// as it was given.
std::string fromFileUri(std::string_view text) {
  const std::string input(text);
  gchar* scheme = g_uri_parse_scheme(input.c_str());
  if (!scheme) return input;
  const bool isFile = g_ascii_strcasecmp(scheme, "file") == 0;
  g_free(scheme);
  if (!isFile) return input;
  gchar* path = g_filename_from_uri(input.c_str(), nullptr, nullptr);
  if (!path) return input;
  std::string out(path);
  g_free(path);
  return out;
}

// Throws filesystem_error when the rename fails, for example between two file systems;
// moveFileWith answers that error with a copy.
ui::Future<void> renameFile(const std::filesystem::path& file, const std::filesystem::path& to) {
  std::filesystem::rename(file, to);
  co_return;
}

// Copies through a temporary file beside the target, so that a copy that fails part-way leaves an
// existing target as it was; the target keeps its permissions.
void copyOver(const std::filesystem::path& file, const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  // Throws filesystem_error for a missing source; anything but a file cannot be copied whole.
  if (!fs::is_regular_file(fs::status(file))) {
    throw fs::filesystem_error("not a file", file, target, std::make_error_code(std::errc::invalid_argument));
  }
  const std::uintmax_t expected = fs::file_size(file);
  std::ifstream in(file, std::ios::binary);
  mode_t mode = 0644;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) mode = info.st_mode & 07777;
  fileio::AtomicFile out(target, "." + target.filename().string() + ".", mode);
  std::vector<char> buffer(1 << 16);
  std::uintmax_t copied = 0;
  // The last read usually comes up short and sets the fail bit, so gcount decides whether there is
  // still data to write. A file of 70000 bytes is read as 65536 and then 4464.
  while (in && (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)) {
    out.write(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    copied += static_cast<std::uintmax_t>(in.gcount());
  }
  // Checked before the commit, so a source that shrank or grew during the copy ends in an error,
  // not in a replaced target.
  if (in.bad() || copied != expected) {
    throw fs::filesystem_error("the file to move could not be read whole", file, target,
                               std::make_error_code(std::errc::io_error));
  }
  out.commit();
}

}  // namespace

std::string redactPath(std::string_view path) {
  if (path.empty()) return "<空路径>";
  const std::string text = fromFileUri(path);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    // Empty segments are skipped, so doubled or trailing slashes do not count as parts.
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return "/";
  std::string extension;
  const std::string& last = parts.back();
  // A dot at the start is not an extension: ".profile" shows as "*", while "a.tar.GZ" keeps ".gz".
  if (auto dot = last.rfind('.'); dot != std::string::npos && dot > 0) extension = lowerAscii(last.substr(dot));
  // Home folders: "/Users/<name>/..." as on the original platform, "/home/<name>/..." here.
  if ((parts[0] == "Users" || parts[0] == "home") && parts.size() >= 2) {
    // Counts the parts after the user's folder, the file name included.
    const std::size_t rest = parts.size() - 2;
    if (rest == 0) return "~/";
    if (rest == 1) return "~/*" + extension;
    if (rest == 2) return "~/" + parts[2] + "/*" + extension;
    return "~/" + parts[2] + "/…/*" + extension;
  }
  if (parts.size() == 1) return "/*" + extension;
  return "/" + parts[0] + "/…/*" + extension;
}

ui::Future<void> moveFileWith(std::filesystem::path file, std::filesystem::path newPath, FileMover mover) {
  std::string failure;
  try {
    co_await mover(file, newPath);
    co_return;
  } catch (const std::filesystem::filesystem_error& e) {
    const std::string code = e.code() ? std::to_string(e.code().value()) : "-";
    const std::string message = e.code() ? e.code().message() : e.what();
    failure = "[file] rename 失败(" + code + "),改为拷贝: " + message;
  }
  Logger::warn(failure, "FileUtil");
  copyOver(file, newPath);
  // Reached only when copyOver has returned; if it throws, the source stays in place.
  std::filesystem::remove(file);
}

ui::Future<void> moveFile(std::filesystem::path file, std::filesystem::path newPath) {
  return moveFileWith(std::move(file), std::move(newPath), renameFile);
}

// The unit changes at one million, in decimal steps: 1500 gives "1.5 KB", 999999 gives "1000.0 KB"
// and 1000000 gives "1.0 MB".
std::string bytesToString(std::int64_t count) {
  if (count < 0) return "-";
  char buffer[64];
  if (count > 999999) {
    std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(count) / 1e6);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f KB", static_cast<double>(count) / 1e3);
  }
  return buffer;
}

void writeFileReplacing(const std::filesystem::path& target, std::string_view bytes) {
  const auto fail = [&](const char* step, int error) {
    throw std::filesystem::filesystem_error(std::string("cannot ") + step + " the file", target,
                                            std::error_code(error, std::generic_category()));
  };
  // The same folder keeps the later rename within one file system. mkstemp overwrites the X
  // characters in place, so this string then holds the real name.
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) fail("create a temporary file beside", errno);
  // A new file gets the usual reading rights; one replaced keeps its own.
  struct stat existing {};
  const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  // mkstemp creates the file for its owner only, so the mode has to be set explicitly.
  int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
  // One write may take fewer bytes than asked, so the loop goes on from the count written so far;
  // an interrupted call is repeated.
  for (std::size_t written = 0; error == 0 && written < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    else written += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so that the target's name does not come to stand for
  // content not yet on disk. The first error is the one kept, and it skips the rename.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail("write", error);
  }
}

}  // namespace vellora
