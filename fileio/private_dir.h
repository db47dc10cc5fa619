// Folders only this user can reach, for files that must not leak to other local users (snapshots,
// tool output, message logs, clipboard data).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace fileio {

// `dir`, made with mode 0700 when missing. Refused (nullopt, `why` says what is wrong) unless it is a
// real folder (not a link) of this user that nobody else can write into; a folder of this user
// that others could only read is closed to 0700.
std::optional<std::filesystem::path> ensurePrivateDir(const std::filesystem::path& dir, std::string* why = nullptr);

// "$XDG_RUNTIME_DIR/vellora" when there is a runtime folder of this user, else
// "<tmp>/vellora-<uid>". When that name is taken by something unsafe, a new private folder
// "<tmp>/vellora-<uid>-XXXXXX" is made instead; nullopt only when nothing can be made. `why` says
// why a usual place was passed over (empty when none was).
std::optional<std::filesystem::path> privateTempDir(std::string* why = nullptr);

}  // namespace fileio
