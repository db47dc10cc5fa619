#include "file_output.h"

#include "connection.h"
#include "fileio/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

std::string describe(int error) { return std::strerror(error); }

}  // namespace

bool looksLikePdf(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char head[4096];
  const size_t length = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  const std::string_view text(head, length);
  const size_t header = text.find("%PDF-");
  if (header != std::string_view::npos && header + 5 <= 1024) return true;
  for (std::string_view magic : {std::string_view("\x89PNG"), std::string_view("\xff\xd8\xff"), std::string_view("GIF8"),
                                 std::string_view("II*\0", 4), std::string_view("MM\0*", 4), std::string_view("BM"),
                                 std::string_view("RIFF")}) {
    if (text.substr(0, magic.size()) == magic) return false;
  }
  // "1 0 obj": an object number, a generation and the keyword, at the start of a line.
  static const std::regex object("(^|[\r\n])[ \t]*[0-9]+[ \t\r\n]+[0-9]+[ \t\r\n]+obj\\b");
  const std::string copy(text);
  return std::regex_search(copy, object);
}

void requirePlainPath(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw RequestError("the file path holds a NUL character");
}

void writeAtomically(const std::string& target, const std::function<void(int fd)>& write, Durability durability) {
  namespace fs = std::filesystem;
  if (target.empty()) throw RequestError("no file path");
  requirePlainPath(target);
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
    file.commit(durability == Durability::synced ? fileio::AtomicFile::Sync::yes : fileio::AtomicFile::Sync::no);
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
