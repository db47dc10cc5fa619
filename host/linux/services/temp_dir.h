// The program's private temporary folder: one per user, mode 0700, never shared with others.
#pragma once

#include <optional>
#include <string>

namespace gui {

// "$XDG_RUNTIME_DIR/vellora" when there is a runtime folder, else "<tmp>/vellora-<uid>". Made when
// missing; refused (nullopt, logged) when it exists as a link, belongs to someone else or is open to
// others and cannot be closed.
std::optional<std::string> PrivateTempDir();

// "$XDG_STATE_HOME/vellora", or "~/.local/state/vellora"; not made here.
std::string StateDir();

// `dir` made or checked as above.
std::optional<std::string> EnsurePrivateDir(const std::string& dir);

// Writes `bytes` to `path` through a temporary file beside it and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace gui
