#include "file_output.h"

#include "connection.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

std::string describe(int error) { return std::strerror(error); }

void syncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw RequestError("cannot open " + path + ": " + describe(errno));
  int result = ::fsync(fd);
  int error = errno;
  ::close(fd);
  if (result != 0 && (flags & O_DIRECTORY) == 0) throw RequestError("cannot sync " + path + ": " + describe(error));
}

}  // namespace

bool hasPdfHeader(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char head[1024];
  const size_t length = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  for (size_t i = 0; i + 5 <= length; ++i) {
    if (std::memcmp(head + i, "%PDF-", 5) == 0) return true;
  }
  return false;
}

void writeAtomically(const std::string& target, const std::function<void(const std::string&)>& write) {
  namespace fs = std::filesystem;
  if (target.empty()) throw RequestError("no file path");
  const fs::path path(target);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!path.has_filename()) throw RequestError("not a file path: " + target);

  mode_t mode = 0644;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw RequestError("the path is a folder: " + target);
    // A rename would replace a read-only file as long as its folder is writable; refuse instead,
    // also when running as root, which may write anything.
    if (::access(target.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0) throw RequestError("the file is read-only: " + target);
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    throw RequestError("cannot reach " + target + ": " + describe(errno));
  }
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
    throw RequestError("the folder does not exist: " + folder.string());
  }

  // Built by appending: g++ 12 at -O3 warns falsely about concatenating temporaries here.
  std::string name(".");
  name.append(path.filename().string()).append(".XXXXXX");
  std::string temporary = (folder / name).string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw RequestError("cannot write in " + folder.string() + ": " + describe(errno));
  ::close(fd);
  try {
    write(temporary);
    if (::chmod(temporary.c_str(), mode) != 0) throw RequestError("cannot set the file mode: " + describe(errno));
    syncPath(temporary, O_RDONLY);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      throw RequestError("cannot replace " + target + ": " + describe(errno));
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  syncPath(folder.string(), O_RDONLY | O_DIRECTORY);
}

}  // namespace orvane
