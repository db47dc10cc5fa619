/*
 * Checks that the last document's path is stored as plain bytes in the state folder, replaced by
 * each new one, and read as empty when there is no file.
 */
#include "host/linux/services/reports.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "host/gui/platform.h"
#include "host/linux/services/tests/support/temp_folder.h"

namespace gui {
namespace {

TEST(LastDocumentTest, KeptAcrossRunsInThePrivateStateFolder) {
  // Clears what an earlier test may have left.
  std::remove(LastPDFDocumentFile().c_str());
  EXPECT_EQ(GetLastPDFDocumentURL(), "");
  SetLastPDFDocumentURL("/docs/a b.pdf");
  EXPECT_EQ(GetLastPDFDocumentURL(), "/docs/a b.pdf");
  EXPECT_EQ(testing::ReadBytes(LastPDFDocumentFile()), "/docs/a b.pdf");
  SetLastPDFDocumentURL("/docs/c.pdf");
  EXPECT_EQ(GetLastPDFDocumentURL(), "/docs/c.pdf");
  EXPECT_EQ(LastPDFDocumentFile(), std::string(getenv("XDG_STATE_HOME")) + "/vellora/last-document");
}

}  // namespace
}  // namespace gui
