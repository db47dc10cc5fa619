// The program's private temporary folder: one per user, mode 0700, never shared with others.
#pragma once

#include <optional>
#include <string>

namespace gui {

// "$XDG_RUNTIME_DIR/vellora" when there is a runtime folder, else "<tmp>/vellora-<uid>", else a new
// "<tmp>/vellora-<uid>-XXXXXX" when that name is a link, belongs to someone else or others can write
// into it (logged); nullopt only when no folder can be made.
std::optional<std::string> PrivateTempDir();

// "$XDG_STATE_HOME/vellora", or "~/.local/state/vellora"; not made here.
std::string StateDir();

// `dir` made with mode 0700, or checked: refused (nullopt, logged) unless a real folder of this user
// that nobody else can write into.
std::optional<std::string> EnsurePrivateDir(const std::string& dir);

// Writes `bytes` to `path` (mode 0600) through a temporary file beside it and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace gui
