/*
 * Exercises the settings store on real files below a temporary folder, comparing what a
 * ConfigStore answers from memory with what settings.json holds. A restart is played by building a
 * second store on the same folder. OnDisk parses the file afresh on each call, so a test can tell
 * a value that was written from one that is only remembered. The last test needs no store: it
 * changes XDG_CONFIG_HOME for the whole process and puts it back.
 */
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fileio/tests/support/killed_writes.h"
#include "host/gui/config.h"
#include "host/gui/tests/support/host_test.h"

namespace gui {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class ConfigStoreTest : public ::testing::Test {
protected:
  // The fixture does not create this folder, so a test can see from its existence whether the
  // store wrote anything.
  std::filesystem::path dir() const { return temp.path() / "vellora"; }
  std::filesystem::path file() const { return dir() / "settings.json"; }
  // Parsing throws on incomplete text, which is how the test of killed writes notices a
  // half-written file.
  json OnDisk() const { return json::parse(ReadFile(file())); }

  TempDir temp;
};

TEST_F(ConfigStoreTest, LoadOfANameNeverWrittenIsEmptyAndWritesNothing) {
  ConfigStore store(dir());
  EXPECT_EQ(store.Load("x"), json::object());
  EXPECT_FALSE(store.Contains("x"));
  // Deleting an unknown name must not write either; the check below covers all the calls above it.
  store.Delete("x");
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(ConfigStoreTest, OneKeyUpdatesSetAndRemoveKeys) {
  ConfigStore store(dir());
  store.Update("x", "a", 1);
  store.Update("x", "b", json{{"nested", true}});
  EXPECT_EQ(store.Load("x"), json({{"a", 1}, {"b", {{"nested", true}}}}));
  ::testing::internal::CaptureStderr();
  // Null given for a key removes that key. The captured stderr is thrown away, so nothing is
  // claimed here about what gets logged.
  store.Update("x", "a", nullptr);
  store.Update("x", "b", nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(store.Load("x"), json::object());
  // Removing the last key leaves an empty object under the name, in memory and on disk. Only null
  // for the whole value removes the name itself.
  EXPECT_TRUE(store.Contains("x"));
  EXPECT_EQ(OnDisk(), json({{"x", json::object()}}));
}

TEST_F(ConfigStoreTest, WholeValueUpdatesReplaceAndNullRemoves) {
  ConfigStore store(dir());
  store.Update("prefs", "zoom", 2);
  // Without a key the value is replaced, not merged: "zoom" is gone afterwards.
  store.Update("prefs", json{{"a", 1}});
  EXPECT_EQ(store.Load("prefs"), json({{"a", 1}}));
  store.Update("windowDefaultSize", json::array({1000.0, 720.0}));
  EXPECT_EQ(store.Load("windowDefaultSize"), json::array({1000.0, 720.0}));
  ::testing::internal::CaptureStderr();
  store.Update("prefs", nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(store.Contains("prefs"));
  EXPECT_EQ(store.Load("prefs"), json::object());
  store.Delete("windowDefaultSize");
  EXPECT_FALSE(store.Contains("windowDefaultSize"));
  // With both names removed the file stays and holds an empty object.
  EXPECT_EQ(OnDisk(), json::object());
}

TEST_F(ConfigStoreTest, OneKeyUpdateOfANonObjectStartsANewObject) {
  ConfigStore store(dir());
  store.Update("recent", json::array({1, 2}));
  ::testing::internal::CaptureStderr();
  // An array cannot take a key, so its elements are dropped and the new object holds just "k". The
  // log text is compared literally, with the JSON type of the lost value in it.
  store.Update("recent", "k", "v");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(store.Load("recent"), json({{"k", "v"}}));
  EXPECT_NE(log.find("[config] 'recent' 不是字典(array),丢弃重建"), std::string::npos) << log;
}

TEST_F(ConfigStoreTest, ValuesSurviveARestartWithFullPrecision) {
  // Values at the edges of number types: 9007199254740993 is 2^53 + 1, which a double cannot hold,
  // 18446744073709551615 is the largest unsigned 64-bit number, and 4294967295 does not fit a
  // signed 32-bit one.
  const json values = {{"big", 9007199254740993LL},     {"unsigned", 18446744073709551615ULL},
                       {"negative", INT64_MIN},         {"tenth", 0.1},
                       {"third", 1.0 / 3.0},            {"wide", 4294967295LL},
                       {"text", "Zürich 北京"},          {"list", {1, 2.5, "x", false}}};
  {
    // The block ends the first store's life before the second one loads, so the values can only
    // come from the file.
    ConfigStore store(dir());
    store.Update("numbers", values);
    store.Update("top", 4294967295LL);
    store.Update("real", 0.1);
  }
  ConfigStore reloaded(dir());
  EXPECT_EQ(reloaded.Load("numbers"), values);
  // Comparing JSON values alone could miss a loss, since an integer is converted to double when
  // compared with a float. Reading it as int64 shows whether the final 3 survived.
  EXPECT_EQ(reloaded.Load("numbers")["big"].get<std::int64_t>(), 9007199254740993LL);
  EXPECT_EQ(reloaded.Load("numbers")["third"].get<double>(), 1.0 / 3.0);
  EXPECT_EQ(reloaded.Load("top"), json(4294967295LL));
  EXPECT_EQ(reloaded.Load("real").get<double>(), 0.1);
}

TEST_F(ConfigStoreTest, WritesLeaveOnlyTheFileInAPrivateFolder) {
  ConfigStore store(dir());
  for (int i = 0; i < 5; ++i) store.Update("n", "i", i);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir())) names.push_back(entry.path().filename());
  // Five writes must leave no temporary file beside the settings.
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
  struct stat info {};
  ASSERT_EQ(::stat(dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  // Only the group and other bits are checked, so the owner's bits may vary; the folder must be
  // exactly 0700.
  EXPECT_EQ(info.st_mode & 0077, 0u);
  EXPECT_EQ(OnDisk(), json({{"n", {{"i", 4}}}}));
}

TEST_F(ConfigStoreTest, AWriteReplacesTheFileInsteadOfRewritingIt) {
  ConfigStore store(dir());
  store.Update("prefs", "a", 1);
  const std::string before = ReadFile(file());
  // A second name for the old file: an in-place rewrite would change what it shows.
  std::filesystem::create_hard_link(file(), temp.path() / "old");
  store.Update("prefs", "a", 2);
  EXPECT_EQ(ReadFile(temp.path() / "old"), before);
  EXPECT_EQ(OnDisk(), json({{"prefs", {{"a", 2}}}}));
}

TEST_F(ConfigStoreTest, WritesKilledAtRandomMomentsLeaveOldOrNewSettingsAndNothingElse) {
  // Large enough that a write takes a while.
  const auto valueOf = [](int n) { return json({{"n", n}, {"text", std::string(128 << 10, static_cast<char>('a' + n % 26))}}); };
  { ConfigStore(dir()).Update("big", valueOf(0)); }
  // `n` is captured by value because the returned lambda outlives this call's parameter. Each
  // write builds a new store, so it also has to load what the previous, perhaps killed, write
  // left.
  const auto writeOf = [&](int n) { return [&, n] { ConfigStore(dir()).Update("big", valueOf(n)); }; };
  const auto duration = fileio::testing::timeOfOneWrite(writeOf(1));
  ASSERT_GT(duration.count(), 0);
  // Write 1 was the one timed above, so it is what the disk holds when the loop starts.
  int current = 1, killed = 0;
  for (int n = 2; n < 30; ++n) {
    // The span is a quarter longer than the measured write, 50 ms for one of 40 ms, so a write may
    // also finish before its kill.
    killed += fileio::testing::killWriteAfter(writeOf(n), fileio::testing::randomMoment(duration * 5 / 4)) ? 1 : 0;
    json onDisk;
    ASSERT_NO_THROW(onDisk = OnDisk()) << "write " << n << " left damaged settings";
    const int found = onDisk["big"]["n"].get<int>();
    ASSERT_TRUE(found == n || found == current) << "write " << n << " left settings of write " << found;
    // Each text repeats one letter, 'c' for write 2 and 'd' for write 3, so a mixture of two
    // writes would not compare equal.
    ASSERT_EQ(onDisk["big"], valueOf(found));
    // What was found becomes the old state of the next round. If write 2 is killed early and 1 is
    // found, write 3 may leave 3 or 1, but not 2.
    current = found;
  }
  // If no write was interrupted, the loop has proved nothing.
  EXPECT_GT(killed, 0);
  // The next start and the next write leave the settings file alone in its folder.
  ConfigStore store(dir());
  EXPECT_EQ(store.Load("big")["n"], current);
  store.Update("big", valueOf(99));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST_F(ConfigStoreTest, ADamagedFileIsKeptAsideAndDefaultsAreUsed) {
  struct Case {
    const char* text;
    const char* why;
  };
  for (const Case& c : {Case{"{\"prefs\": {\"a\": 1", "is not valid JSON"}, Case{"[1, 2]", "does not hold an object"},
                        Case{"", "is not valid JSON"}}) {
    SCOPED_TRACE(c.text);
    // Clears the copy kept by the previous case; otherwise this one would be set aside under
    // another name.
    std::filesystem::remove_all(dir());
    WriteFile(file(), c.text);
    ::testing::internal::CaptureStderr();
    ConfigStore store(dir());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.Load("prefs"), json::object());
    EXPECT_NE(log.find("[config] "), std::string::npos);
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
    EXPECT_EQ(ReadFile(dir() / "settings.json.damaged"), c.text);
    store.Update("prefs", "b", 2);
    EXPECT_EQ(OnDisk(), json({{"prefs", {{"b", 2}}}}));
  }
}

TEST_F(ConfigStoreTest, AnEarlierDamagedCopyIsNotOverwritten) {
  WriteFile(dir() / "settings.json.damaged", "first");
  WriteFile(file(), "second");
  ::testing::internal::CaptureStderr();
  ConfigStore store(dir());
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(dir() / "settings.json.damaged"), "first");
  // When the plain name is taken, the next copy gets a number, so both texts survive.
  EXPECT_EQ(ReadFile(dir() / "settings.json.damaged.1"), "second");
}

TEST_F(ConfigStoreTest, AFailedWriteIsLoggedAndTheValueStaysForThisRun) {
  // A file where the folder should be: nothing can be written there.
  WriteFile(temp.path() / "blocked", "x");
  ConfigStore store(temp.path() / "blocked");
  ::testing::internal::CaptureStderr();
  store.Update("prefs", "a", 1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[config] "), std::string::npos);
  // The value is served from memory although it never reached the disk.
  EXPECT_EQ(store.Load("prefs"), json({{"a", 1}}));
  EXPECT_EQ(ReadFile(temp.path() / "blocked"), "x");
}

TEST(ConfigStoreDirectory, FollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/some-config", 1);
  EXPECT_EQ(ConfigStore::DefaultDirectory(), std::filesystem::path("/tmp/some-config/vellora"));
  // A relative value is not a valid base directory.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(ConfigStore::DefaultDirectory().filename(), "vellora");
  // Only the last two path parts are compared, as the home folder before them depends on the
  // machine.
  EXPECT_EQ(ConfigStore::DefaultDirectory().parent_path().filename(), ".config");
  // Unset and empty are different states, so a variable that was unset is removed again. The
  // checks above are EXPECT, not ASSERT, so a failure still gets here.
  if (old != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace gui
