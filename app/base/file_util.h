// File helpers shared by the module: moving a file (copying when a rename cannot), the privacy form
// of a path for log lines, byte counts as short text, and replacing a file only with a whole one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "toolkit/base/future.h"

namespace vellora {

using FileMover = std::function<ui::Future<void>(const std::filesystem::path& file, const std::filesystem::path& to)>;

// Home folders become "~/", folders below the top one become "…", the name becomes "*" + extension.
std::string redactPath(std::string_view path);

ui::Future<void> moveFileWith(std::filesystem::path file, std::filesystem::path newPath, FileMover mover);
ui::Future<void> moveFile(std::filesystem::path file, std::filesystem::path newPath);

std::string bytesToString(std::int64_t count);

// Writes `bytes` to a new file beside `target` and renames it over `target` once it is whole; a
// failure throws std::filesystem::filesystem_error and leaves `target` as it was and nothing else.
void writeFileReplacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vellora
