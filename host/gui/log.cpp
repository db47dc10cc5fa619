/*
 * Writes lines to standard error, flushing each so that Fatal's message precedes the abort.
 */
#include "host/gui/log.h"

#include <cstdio>
#include <cstdlib>

namespace gui {

void Log(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void Fatal(const std::string& what) {
  Log("[FATAL] " + what);
  std::abort();
}

}  // namespace gui
