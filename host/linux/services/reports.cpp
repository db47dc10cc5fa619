/*
 * Remembers the last opened document in a small file in the state folder, so that a later run can
 * read it back, and answers review requests with a log line.
 */
#include "host/linux/services/reports.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/linux/services/temp_dir.h"

namespace gui {

std::string LastPDFDocumentFile() { return StateDir() + "/last-document"; }

void SetLastPDFDocumentURL(const std::string& path) {
  const std::string file = LastPDFDocumentFile();
  const std::string dir = file.substr(0, file.rfind('/'));
  // StateDir only names the folder, so it is made here before the write.
  g_mkdir_with_parents(dir.c_str(), 0700);
  if (!WriteFileAtomically(file, path)) Log("[crash] can't write " + file);
}

std::string GetLastPDFDocumentURL() { return ReadWholeFile(LastPDFDocumentFile()).value_or(""); }

void RequestReview() { Log("[review] no store review on this desktop, not asking"); }

}  // namespace gui
