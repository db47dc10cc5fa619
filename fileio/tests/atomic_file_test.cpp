// Whole-file replacement: old or new content and nothing else, the target's mode from the first
// byte on, and what killed writes left removed by the next one.
#include "fileio/atomic_file.h"
#include "fileio/tests/support/killed_writes.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

namespace fileio {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Gives each test a new folder of its own, so that names() can be compared with an exact set of
// entries.
class FolderTest : public ::testing::Test {
protected:
  FolderTest() {
    std::string pattern = (fs::temp_directory_path() / "fileio-test-XXXXXX").string();
    // mkdtemp fills in the X's within `pattern` and returns that same buffer; the assignment
    // copies it before `pattern` goes away.
    _root = ::mkdtemp(pattern.data());
  }
  ~FolderTest() override { fs::remove_all(_root); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(_root)) found.insert(entry.path().filename());
    return found;
  }
  static mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    // Drops the file type bits, leaving a value that compares directly with a mode such as 0640.
    return info.st_mode & 07777;
  }
  // Backdates a file so that it reads as left by an earlier write.
  static void age(const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) - 1h); }

  fs::path _root;
};

// Each TEST_P below runs once per Naming, so both ways of making the temporary file must give the
// same results.
class AtomicFileTest : public FolderTest, public ::testing::WithParamInterface<AtomicFile::Naming> {};

TEST_P(AtomicFileTest, TheTargetIsOldUntilCommitAndNewAfterWithItsModeFromTheStart) {
  // With this mask a file created with 0664 would come out as 0644. The expected 0664 therefore
  // shows that the mode was set by fchmod, which ignores the mask.
  const mode_t oldMask = ::umask(022);
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
    SCOPED_TRACE(mode);
    const fs::path target = _root / "doc.pdf";
    put(target, "old");
    {
      AtomicFile file(target, ".doc.pdf.", mode, GetParam());
      file.write("new bytes");
      struct stat info {};
      // Asks through the descriptor because an unnamed file has no path to look up yet.
      ASSERT_EQ(::fstat(file.fd(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, mode);  // the umask does not open or close it
      // A named temporary file is the only other entry and has the same mode.
      for (const std::string& name : names()) {
        if (name != "doc.pdf") {
          EXPECT_EQ(modeOf(_root / name), mode) << name;
        }
      }
      // An unnamed file adds no entry, which leaves the target alone; a named one makes two.
      EXPECT_EQ(names().size(), file.unnamed() ? 1u : 2u);
      EXPECT_EQ(read(target), "old");
      file.commit();
    }
    EXPECT_EQ(read(target), "new bytes");
    EXPECT_EQ(modeOf(target), mode);
    EXPECT_EQ(names(), std::set<std::string>{"doc.pdf"});
  }
  ::umask(oldMask);
}

TEST_P(AtomicFileTest, AnAbandonedWriteLeavesTheTargetAndNoFile) {
  const fs::path target = _root / "settings.json";
  put(target, "{}");
  {
    // The block ends without a commit, so the destructor has to discard the half-written file
    // before the checks below.
    AtomicFile file(target, "settings.json.", 0600, GetParam());
    file.write("{\"half");
  }
  EXPECT_EQ(read(target), "{}");
  EXPECT_EQ(names(), std::set<std::string>{"settings.json"});
}

TEST_P(AtomicFileTest, AFolderThatTakesNoFileIsAnError) {
  // With unnamedWhenPossible the first open fails quietly and openNamed is tried next; the
  // exception comes from there.
  EXPECT_THROW(AtomicFile(_root / "missing" / "doc.pdf", ".doc.pdf.", 0600, GetParam()), std::system_error);
  ::chmod(_root.c_str(), 0500);
  if (::access(_root.c_str(), W_OK) != 0) {  // root may write anyway
    EXPECT_THROW(AtomicFile(_root / "doc.pdf", ".doc.pdf.", 0600, GetParam()), std::system_error);
  }
  ::chmod(_root.c_str(), 0700);
}

TEST_P(AtomicFileTest, WritesKilledAtRandomMomentsLeaveOldOrNewAndTheNextWriteCleansUp) {
  const fs::path target = _root / "settings.json";
  // The number and the letter tell the writes apart: content(1) and content(27) both repeat 'b'
  // but start with different digits. A mix of two writes would match neither.
  const auto content = [](int n) { return std::to_string(n) + std::string(1 << 20, static_cast<char>('a' + n % 26)); };
  put(target, content(0));
  const auto writeOf = [&](int n) {
    // `n` is copied because the returned closure runs after writeOf has returned; the rest lives
    // as long as the test.
    return [&, n] {
      AtomicFile file(target, "settings.json.", 0600, GetParam());
      // In pieces, as a real writer does, so that a kill can land between them.
      const std::string bytes = content(n);
      // For n = 2 there are 1,048,577 bytes, which makes 16 pieces of 65,536 and a last one of a
      // single byte.
      for (std::size_t at = 0; at < bytes.size(); at += 64 << 10) file.write(std::string_view(bytes).substr(at, 64 << 10));
      file.commit();
    };
  };
  const auto duration = testing::timeOfOneWrite(writeOf(1));
  ASSERT_GT(duration.count(), 0);
  // `current` is the last write known to have reached the target. It starts at 1 because the timed
  // write above has already replaced content(0).
  int current = 1, killed = 0;
  for (int n = 2; n < 30; ++n) {
    killed += testing::killWriteAfter(writeOf(n), testing::randomMoment(duration * 5 / 4)) ? 1 : 0;
    const std::string now = read(target);
    // The target decides, not the result of the kill: a write killed just after its rename has
    // still delivered the new content.
    if (now == content(n)) {
      current = n;
    } else {
      // Comparing sizes first, and then a plain bool, keeps a failure from printing megabytes of
      // text.
      ASSERT_EQ(now.size(), content(current).size()) << "write " << n;
      ASSERT_TRUE(now == content(current)) << "write " << n << " left a damaged file";
    }
  }
  // If no write had been killed, the loop would have shown nothing about interrupted ones.
  EXPECT_GT(killed, 0);
  // This write runs to its end, and its constructor sweeps the folder, so leftovers of the killed
  // writes must be gone afterwards.
  writeOf(99)();
  EXPECT_EQ(read(target), content(99));
  EXPECT_EQ(names(), std::set<std::string>{"settings.json"});
}

INSTANTIATE_TEST_SUITE_P(Naming, AtomicFileTest,
                         ::testing::Values(AtomicFile::Naming::unnamedWhenPossible, AtomicFile::Naming::named));

using StaleTemporariesTest = FolderTest;

TEST_F(StaleTemporariesTest, TheNextWriteRemovesOnlyWhatKilledWritesOfItsOwnNameLeft) {
  const fs::path target = _root / "settings.json";
  put(target, "{}");
  const fs::path outside = _root / "outside";
  put(outside, "not ours");
  struct Case {
    std::string name;
    bool stays;
  };
  // The prefix "settings.json." has 14 characters and the suffix 6, so only names of exactly 20
  // can match.
  const std::vector<Case> cases = {
      {"settings.json.a1B2c3", false},   // a killed write
      {"settings.json.Zz9Yy8", false},   // another
      {"settings.json.a1B2c", true},     // too short for the pattern
      {"settings.json.a1B2c34", true},   // too long
      {"settings.json.a1-2c3", true},    // not a character of the pattern
      {"settings.jsonXa1B2c3", true},    // another prefix
      {".doc.pdf.a1B2c3", true},         // another target's
  };
  for (const Case& c : cases) {
    put(_root / c.name, "stale");
    age(_root / c.name);
  }
  // Both this name and the folder's fit the pattern, so only the file type keeps them from being
  // removed.
  fs::create_symlink(outside, _root / "settings.json.Lnk123");  // not a regular file
  fs::create_directory(_root / "settings.json.Dir123");
  // A write that is still running holds its file, however old the file looks.
  AtomicFile running(target, "settings.json.", 0600, AtomicFile::Naming::named);
  running.write("{\"running\": true}");
  fs::path runningName;
  for (const auto& entry : fs::directory_iterator(_root)) {
    const std::string name = entry.path().filename();
    // is_regular_file() follows links and would accept the one to `outside`, hence the separate
    // is_symlink() test.
    if (name.starts_with("settings.json.") && entry.is_regular_file() && !entry.is_symlink() && name.size() == 20 &&
        std::none_of(cases.begin(), cases.end(), [&](const Case& c) { return c.name == name; }))
      runningName = entry.path();
  }
  ASSERT_FALSE(runningName.empty());
  // Once backdated, the file is no longer spared for its age; only the lock taken in openNamed
  // protects it.
  age(runningName);

  {
    // The sweep opens the running file anew, and flock treats that as a separate holder, so the
    // lock counts even within one process.
    AtomicFile next(target, "settings.json.", 0600, AtomicFile::Naming::unnamedWhenPossible);
    next.write("{\"next\": true}");
    next.commit();
  }
  // The two stale files were already removed when `running` was opened; the sweep by `next` must
  // still leave the others alone.
  for (const Case& c : cases) EXPECT_EQ(fs::exists(_root / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::is_symlink(_root / "settings.json.Lnk123"));
  EXPECT_TRUE(fs::is_directory(_root / "settings.json.Dir123"));
  EXPECT_EQ(read(outside), "not ours");
  EXPECT_TRUE(fs::exists(runningName));
  // The last rename wins: `running` started first but commits after `next`, so its content is what
  // remains.
  running.commit();
  EXPECT_FALSE(fs::exists(runningName));
  EXPECT_EQ(read(target), "{\"running\": true}");
}

TEST_F(StaleTemporariesTest, FilesChangedAfterTheWriteStartedStay) {
  put(_root / "settings.json.a1B2c3", "being written by a writer that has not locked it yet");
  // The file was changed after the given limit, so it stays although nobody holds a lock on it.
  // This covers a writer between mkostemp and flock.
  EXPECT_EQ(removeStaleTemporaries(_root, "settings.json.", std::chrono::system_clock::now() - 1min), 0);
  EXPECT_TRUE(fs::exists(_root / "settings.json.a1B2c3"));
  // With the limit a minute ahead the same file counts as old, and being unlocked it is removed
  // and counted.
  EXPECT_EQ(removeStaleTemporaries(_root, "settings.json.", std::chrono::system_clock::now() + 1min), 1);
  EXPECT_FALSE(fs::exists(_root / "settings.json.a1B2c3"));
}

}  // namespace
}  // namespace fileio
