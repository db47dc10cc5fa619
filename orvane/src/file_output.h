// Files the engine writes never replace their target in place: a temporary file in the same folder
// is written, synced and renamed over the target.
#pragma once

#include <functional>
#include <string>

namespace orvane {

// `write` fills the temporary path. A target that exists but may not be written, a missing folder
// and every write error end in a RequestError; the target is then untouched.
void writeAtomically(const std::string& target, const std::function<void(const std::string& temporary)>& write);

}  // namespace orvane
