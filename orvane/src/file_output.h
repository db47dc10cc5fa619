// Files on disk: the engine never replaces a target in place (a temporary file in the same folder
// is written, synced and renamed over it), and sniffs what a file is.
#pragma once

#include <functional>
#include <string>

namespace orvane {

// Whether the file carries a PDF header in its first kilobyte, where readers accept it.
bool hasPdfHeader(const std::string& path);

// `write` fills the temporary path. A target that exists but may not be written, a missing folder
// and every write error end in a RequestError; the target is then untouched.
void writeAtomically(const std::string& target, const std::function<void(const std::string& temporary)>& write);

}  // namespace orvane
