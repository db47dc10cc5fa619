#include "host/linux/services/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <nlohmann/json.hpp>

#include "host/gui/platform.h"
#include "host/linux/services/tests/support/temp_folder.h"

namespace gui {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

TEST(XAttrTest, SetThenGetReturnsTheSameBytesInTheUserNamespace) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  WriteBytes(path, "%PDF-1.4");
  const std::string value = std::string("{\"page\":3,\"zoom\":1.5} \xe4\xb8\xad", 26) + std::string(1, '\0') + "end";

  SetFileXAttr(path, "vellora.viewport", value);

  EXPECT_EQ(GetFileXAttr(path, "vellora.viewport"), value);
  char raw[64] = {};
  EXPECT_EQ(::getxattr(path.c_str(), "user.vellora.viewport", raw, sizeof raw), static_cast<ssize_t>(value.size()));
}

TEST(XAttrTest, RemovedOrMissingAttributesReadAsEmpty) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  WriteBytes(path, "x");
  SetFileXAttr(path, "k", "v");
  RemoveFileXAttr(path, "k");
  EXPECT_EQ(GetFileXAttr(path, "k"), "");
  EXPECT_EQ(GetFileXAttr(folder / "missing.pdf", "k"), "");
}

TEST(XAttrTest, EmptyNamesTouchNothing) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  WriteBytes(path, "x");
  SetFileXAttr(path, "", "v");
  EXPECT_EQ(::listxattr(path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(GetFileXAttr(path, ""), "");
}

TEST(XAttrTest, NamesAlreadyInTheUserNamespaceKeepIt) {
  EXPECT_EQ(UserXAttrName("user.a"), "user.a");
  EXPECT_EQ(UserXAttrName("a"), "user.a");
}

TEST(FilesTest, WritableFollowsThePermissions) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  WriteBytes(path, "x");
  EXPECT_TRUE(IsWritableFile(path));
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(IsWritableFile(path));
  }
  EXPECT_FALSE(IsWritableFile(folder / "missing.pdf"));
  EXPECT_FALSE(IsWritableFile(std::string(folder / "bad-\xff.pdf")));
}

TEST(FilesTest, TheFallbackOfRevealingOpensTheFolder) {
  EXPECT_EQ(ParentFolderURI("/docs/a.pdf"), "file:///docs");
  EXPECT_EQ(ParentFolderURI("/my docs/a b.pdf"), "file:///my%20docs");
}

}  // namespace
}  // namespace gui
