// Another program that owns the clipboard: the test binary started again with "--offer", so that
// reads go through the display server as they do for the clipboard of any other program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/linux/services/tests/support/temp_folder.h"

namespace gui::testing {

class ClipboardOwner {
public:
  // Offers each (MIME type, bytes) until the object goes; ready() tells whether it took the clipboard.
  explicit ClipboardOwner(const std::vector<std::pair<std::string, std::string>>& offers);
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;
  bool ready() const { return _ready; }

private:
  TempFolder _folder;
  int _pid = -1;
  int _stdin = -1;
  bool _ready = false;
};

// The "--offer mime file ..." mode of the test binary; returns the exit status.
int RunClipboardOwner(int argc, char** argv);

}  // namespace gui::testing
