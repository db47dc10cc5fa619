// Replacing a file as a whole: the new content goes to a temporary file in the target's folder,
// which is synced and renamed over the target, so that a crash, a kill or a power loss leaves the
// old file or the new one, never a mix. Where the file system allows it the temporary file has no
// name until just before the rename, so a killed write leaves nothing behind; otherwise it is named
// "<prefix>XXXXXX" and locked while it is written, and the next write to the folder removes what a
// killed write left.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fileio {

class AtomicFile {
public:
  enum class Naming { unnamedWhenPossible, named };

  // Opens the temporary file for `target` with `mode` already set (before the first byte is
  // written) and removes stale temporary files of `prefix` in the folder. Throws
  // std::system_error when the folder takes no file.
  AtomicFile(std::filesystem::path target, std::string prefix, mode_t mode,
             Naming naming = Naming::unnamedWhenPossible);
  // Discards the temporary file unless it was committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The temporary file, open for reading and writing.
  int fd() const { return _fd; }
  bool unnamed() const { return _unnamed; }

  // Writes all of `bytes` at the current offset. Throws std::system_error.
  void write(std::string_view bytes);
  enum class Sync { yes, no };
  // Syncs the file, renames it over the target and syncs the folder. Throws std::system_error; the
  // target is then untouched. Without the syncs a crash may leave the target empty: only for files
  // that are thrown away anyway.
  void commit(Sync sync = Sync::yes);

private:
  void openNamed();
  void discard();
  std::filesystem::path linkUnnamed();

  std::filesystem::path _target;
  std::filesystem::path _folder;
  std::string _prefix;
  std::filesystem::path _temporary;  // empty while unnamed
  int _fd = -1;
  bool _unnamed = false;
  bool _committed = false;
};

// Removes "<prefix>XXXXXX" files in `folder` that writes killed part-way left behind: regular files
// of this user, last changed before `before`, that no running write holds locked. Answers how many
// went.
int removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix,
                           std::chrono::system_clock::time_point before);

}  // namespace fileio
