/*
 * Creates and removes per-test folders and moves whole files to and from strings, in binary mode
 * so that bytes stay unchanged.
 */
#include "host/linux/services/tests/support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace gui::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellora-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer.
  _path = ::mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
  // The overload with an error code reports failures there instead of throwing from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Replaces existing content; the temporary stream closes with the statement, so the file is
  // complete on return.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as "", just like an empty one.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace gui::testing
