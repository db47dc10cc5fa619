// The private temporary folder: made for this user only, and never one that someone else made or
// could write into.
#include "fileio/private_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

namespace fileio {
namespace {

namespace fs = std::filesystem;

// Reads the mode with lstat, so a link reports its own bits and not those of the folder behind it.
// A failed call leaves the zeroed struct, and 0 never equals the expected 0700.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  // Drops the file type but keeps the setuid, setgid and sticky bits, so a comparison with 0700
  // also fails when one of those is set.
  return info.st_mode & 07777;
}

class PrivateDirTest : public ::testing::Test {
protected:
  PrivateDirTest() {
    // mkdtemp writes the chosen name over the X characters, so it needs a string of its own that
    // can be changed.
    std::string pattern = (fs::temp_directory_path() / "fileio-dir-XXXXXX").string();
    _root = ::mkdtemp(pattern.data());
  }
  ~PrivateDirTest() override { fs::remove_all(_root); }

  // Runs `body` with the environment variable set (or unset for nullptr), then restores it.
  template <class F>
  static void withEnv(const char* name, const char* value, F body) {
    const char* old = std::getenv(name);
    // Copied before the variable changes, because setenv and unsetenv may invalidate the pointer
    // that getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
    body();
    // A failed ASSERT inside `body` only returns from the lambda, so the old value is still put
    // back.
    saved ? ::setenv(name, saved->c_str(), 1) : ::unsetenv(name);
  }

  fs::path _root;
};

TEST_F(PrivateDirTest, FoldersAreMadePrivateAndRefusedWhenOthersCouldHaveTouchedThem) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> prepare;
    bool accepted;
  };
  // The modes are set with chmod after creation, since the umask would trim a mode given at
  // creation.
  const std::vector<Case> cases = {
      {"missing", [](const fs::path&) {}, true},
      {"private", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0700); }, true},
      {"readable by others", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0755); }, true},
      {"writable by others", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0777); }, false},
      {"writable by the group", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0770); }, false},
      {"a link to a folder", [this](const fs::path& p) { fs::create_directory(_root / "real"); fs::create_directory_symlink(_root / "real", p); }, false},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = _root / "d";
    // Each case reuses the same name. For the link case this removes the link alone and leaves its
    // target.
    fs::remove_all(dir);
    c.prepare(dir);
    std::string why;
    const auto result = ensurePrivateDir(dir, &why);
    EXPECT_EQ(result.has_value(), c.accepted) << why;
    if (result) {
      EXPECT_EQ(*result, dir);
      // Acceptance includes tightening: the folder prepared as 0755 must come back as 0700.
      EXPECT_EQ(modeOf(dir), 0700u);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

TEST_F(PrivateDirTest, TheRuntimeFolderComesFirst) {
  const fs::path runtime = _root / "runtime";
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  withEnv("XDG_RUNTIME_DIR", runtime.c_str(), [&] {
    EXPECT_EQ(privateTempDir(), runtime / "vellora");
    EXPECT_EQ(modeOf(runtime / "vellora"), 0700u);
  });
}

TEST_F(PrivateDirTest, WithoutARuntimeFolderATakenNameIsPassedOver) {
  // For user id 1000 this is "vellora-1000" inside the test's own folder.
  const fs::path usual = _root / ("vellora-" + std::to_string(::getuid()));
  withEnv("XDG_RUNTIME_DIR", nullptr, [&] {
    withEnv("TMPDIR", _root.c_str(), [&] {
      // This first call also creates the folder, which gives the chmod below something to open up.
      EXPECT_EQ(privateTempDir(), usual);
      // Someone made the usual name open to everybody (or planted a link there) before us.
      ::chmod(usual.c_str(), 0777);
      std::string why;
      const auto other = privateTempDir(&why);
      ASSERT_TRUE(other.has_value());
      EXPECT_NE(*other, usual);
      EXPECT_EQ(other->parent_path(), _root);
      EXPECT_TRUE(other->filename().string().starts_with(usual.filename().string() + "-"));
      EXPECT_EQ(modeOf(*other), 0700u);
      // The reason is filled in although the call succeeded: it tells why the usual name was
      // passed over.
      EXPECT_NE(why.find("writable by others"), std::string::npos) << why;
    });
  });
}

}  // namespace
}  // namespace fileio
