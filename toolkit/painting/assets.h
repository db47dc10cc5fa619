// Where the program's shipped files (icons, ...) are found at run time.
//
// The folder is, first found wins:
//   1. the one the program or a test set with setAssetRoot();
//   2. $VELLORA_ASSET_DIR;
//   3. <executable's folder>/../share/vellora/assets (an installed program);
//   4. the `assets` folder of the nearest ancestor of the executable's folder that has one with
//      `icons/` inside (a build tree under the source tree, as in the tests).
// With none of them, asset lookups fail (icons draw nothing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ui {

// Replaces the asset folder for the whole process; an empty path returns to the default search.
void setAssetRoot(std::filesystem::path root);
// The asset folder in use, empty when none was found.
std::filesystem::path assetRoot();
// The file at `relative` (forward slashes, no `..`, not absolute) inside the asset folder, if the
// path is acceptable and the folder is known. The file itself may still be missing.
std::optional<std::filesystem::path> assetPath(std::string_view relative);

// The whole file, or none when it cannot be read, is empty or is larger than `maxBytes`.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::uintmax_t maxBytes);

}  // namespace ui
