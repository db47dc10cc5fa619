/*
 * Checks how paths are shortened for the log, how sizes are written and how a file is moved.
 * `moveFileWith` takes the mover as an argument, so the tests hand it one that fails with a
 * file-system error, which leads to a copy, or one that fails otherwise, which does not. Files
 * live in the test app's own directory. Where a failure is expected, the loop is run first and the
 * exception is taken from the future with `get()`.
 */
#include "app/base/file_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/base/logger.h"
#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

using FileUtilTest = testing::AppTest;

// A redacted path keeps the kind of place and the file type but no personal name. The home folder
// becomes "~", folders further down become "…", and a file name becomes "*" plus its extension in
// lower case.
TEST(RedactPathTest, Cases) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // Some edges: "/Users" alone is no home folder, the leading dot of ".bashrc" starts no
  // extension, of "a.tar.GZ" only the last part stays, and a file URL is treated like the path in
  // it.
  const Case cases[] = {
      {"", "<空路径>"},
      {"/", "/"},
      {"/Users/ann", "~/"},
      {"/Users/ann/Report.PDF", "~/*.pdf"},
      {"/Users/ann/Documents/a.pdf", "~/Documents/*.pdf"},
      {"/Users/ann/Documents/x/y/a.pdf", "~/Documents/…/*.pdf"},
      {"/home/ann/Documents/a.pdf", "~/Documents/*.pdf"},
      {"/home/ann/notes", "~/*"},
      {"/home/ann/.bashrc", "~/*"},
      {"/tmp/a.pdf", "/tmp/…/*.pdf"},
      {"/tmp/x/y/a.tar.GZ", "/tmp/…/*.gz"},
      {"/a.pdf", "/*.pdf"},
      {"/Users", "/*"},
      {"file:///home/ann/Documents/a%20b.pdf", "~/Documents/*.pdf"},
      {"file:///Users/ann/a.pdf", "~/*.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactPath(c.path), c.expected) << c.path;
}

// Units are decimal, and the unit is chosen before rounding: 999999 is below a million, so it
// stays in KB and its 999.999 is rounded to "1000.0 KB".
TEST(BytesToStringTest, Cases) {
  EXPECT_EQ(bytesToString(-1), "-");
  EXPECT_EQ(bytesToString(0), "0.0 KB");
  EXPECT_EQ(bytesToString(1500), "1.5 KB");
  EXPECT_EQ(bytesToString(999999), "1000.0 KB");
  EXPECT_EQ(bytesToString(1000000), "1.0 MB");
  EXPECT_EQ(bytesToString(2345678), "2.3 MB");
}

// The `co_return` is never reached but makes this a coroutine, so the exception goes into the
// returned future's promise, as with a real asynchronous mover.
ui::Future<void> failingMover(const std::filesystem::path&, const std::filesystem::path&) {
  throw std::filesystem::filesystem_error("rename", std::make_error_code(std::errc::cross_device_link));
  co_return;
}

// `filesystem_error` derives from `runtime_error`, not the other way round, so a handler for
// file-system errors does not catch this one.
ui::Future<void> otherFailure(const std::filesystem::path&, const std::filesystem::path&) {
  throw std::runtime_error("not a file-system error");
  co_return;
}

TEST_F(FileUtilTest, MoveFileRenames) {
  std::ofstream(app.directory / "a") << "data";
  app.await(moveFile(app.directory / "a", app.directory / "b"));
  EXPECT_FALSE(std::filesystem::exists(app.directory / "a"));
  EXPECT_TRUE(std::filesystem::exists(app.directory / "b"));
  // A move that succeeds by renaming logs nothing.
  EXPECT_TRUE(app.printed.empty());
}

TEST_F(FileUtilTest, FileSystemErrorOfTheMoverFallsBackToCopy) {
  // The temporary stream closes at the end of the statement, so the data is on disk before the
  // move begins.
  std::ofstream(app.directory / "a") << "data";
  app.await(moveFileWith(app.directory / "a", app.directory / "b", failingMover));
  EXPECT_FALSE(std::filesystem::exists(app.directory / "a"));
  std::ifstream in(app.directory / "b");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "data");
  // The fallback leaves a single warning, which carries the code of the error that the mover
  // threw.
  ASSERT_EQ(Logger::recentLines().size(), 1u);
  EXPECT_THAT(Logger::recentLines()[0],
              ::testing::HasSubstr("[FileUtil][WARN] [file] rename 失败(" +
                                   std::to_string(static_cast<int>(std::errc::cross_device_link)) + "),改为拷贝: "));
}

// Moving over an existing file on another file system: it is replaced whole, keeps its permissions
// and no temporary file stays beside it.
TEST_F(FileUtilTest, TheCopyReplacesAnExistingTargetWholeAndKeepsItsPermissions) {
  namespace fs = std::filesystem;
  // The new text has 10 characters and the old one 21, so writing over the target without cutting
  // it would leave the old tail behind.
  std::ofstream(app.directory / "a") << "compressed";
  std::ofstream(app.directory / "b") << "the original document";
  // Set explicitly, so that the check below does not depend on the permissions a new file happens
  // to get.
  fs::permissions(app.directory / "b", fs::perms::owner_read | fs::perms::owner_write);
  app.await(moveFileWith(app.directory / "a", app.directory / "b", failingMover));
  std::ifstream in(app.directory / "b");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "compressed");
  EXPECT_EQ(fs::status(app.directory / "b").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(app.directory)) names.push_back(entry.path().filename().string());
  // The whole directory is listed: neither the source nor a temporary file remains.
  EXPECT_EQ(names, std::vector<std::string>{"b"});
}

// A copy that cannot be made leaves the target as it was.
TEST_F(FileUtilTest, ACopyThatFailsLeavesTheTargetAlone) {
  namespace fs = std::filesystem;
  std::ofstream(app.directory / "b") << "the original document";
  fs::create_directory(app.directory / "a");  // a folder cannot be read as a file
  auto done = moveFileWith(app.directory / "a", app.directory / "b", failingMover);
  app.loop().runUntilIdle();
  // `get()` rethrows the failure of the copy. Its type is left open, as the point is the target's
  // contents.
  EXPECT_ANY_THROW(done.get());
  std::ifstream in(app.directory / "b");
  std::string text;
  // Reads the whole line, since `>>` would stop at the first space.
  std::getline(in, text);
  EXPECT_EQ(text, "the original document");
}

TEST_F(FileUtilTest, OtherErrorsReachTheCaller) {
  std::ofstream(app.directory / "a") << "data";
  auto done = moveFileWith(app.directory / "a", app.directory / "b", otherFailure);
  app.loop().runUntilIdle();
  EXPECT_THROW(done.get(), std::runtime_error);
  // The source is still there, which shows that the copy was not tried as a fallback.
  EXPECT_TRUE(std::filesystem::exists(app.directory / "a"));
}

TEST_F(FileUtilTest, CopyErrorsReachTheCaller) {
  // The mover fails first and starts the fallback, which then finds no source. The caller gets
  // that second error.
  auto done = moveFileWith(app.directory / "missing", app.directory / "b", failingMover);
  app.loop().runUntilIdle();
  EXPECT_THROW(done.get(), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace vellora
