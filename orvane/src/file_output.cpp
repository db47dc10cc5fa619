#include "file_output.h"

#include "connection.h"
#include "fileio/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

std::string describe(int error) { return std::strerror(error); }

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

void writeAtomically(const std::string& target, const std::function<void(int fd)>& write) {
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
  std::string prefix(".");
  prefix.append(path.filename().string()).append(".");
  try {
    // The engine's own file, with the document's mode from the start: MuPDF's own file output would
    // make it anew with the default mode, readable by others until the end of the write.
    fileio::AtomicFile file(path, prefix, mode);
    write(file.fd());
    file.commit();
  } catch (const std::system_error& e) {
    throw RequestError(e.what());
  }
}

void saveDocument(fz_context* ctx, pdf_document* document, const std::string& target, const pdf_write_options& options,
                  const std::atomic<bool>* stop) {
  writeAtomically(target, [&](int fd) {
    Output output = descriptorOutput(ctx, fd, stop);
    fz_output* out = output.get();
    const pdf_write_options* settings = &options;
    call(ctx, [&] {
      pdf_write_document(ctx, document, out, settings);
      fz_close_output(ctx, out);
    });
  });
}

}  // namespace orvane
