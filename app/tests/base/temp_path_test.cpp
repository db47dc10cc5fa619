/*
 * Tests the temporary folder and the unique paths made inside it. A running test app supplies a
 * folder of its own and the state that holds the name counter, and each test that asks for a path
 * first awaits ensureGlobalDirectories(). One test lets the folder come from the environment
 * instead, and the last runs two instances on one folder.
 */
#include "app/base/temp_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

using TempPathTest = testing::AppTest;

TEST_F(TempPathTest, EnsureCreatesTheFolderOnce) {
  app.await(ensureGlobalDirectories());
  EXPECT_EQ(temporaryDirectory(), app.directory / "tmp");
  EXPECT_TRUE(std::filesystem::is_directory(app.directory / "tmp"));
  std::filesystem::remove(app.directory / "tmp");
  app.await(ensureGlobalDirectories());
  EXPECT_FALSE(std::filesystem::exists(app.directory / "tmp"));  // remembered that it ran
}

TEST_F(TempPathTest, UniquePathsSkipTakenNamesAndCreateNothing) {
  app.await(ensureGlobalDirectories());
  const std::uint64_t next = app.state().uniqueNameCounter;
  // Blocks the next two candidates, one with a file and one with a folder. With the counter at 7,
  // names 7 and 8 are taken, so the first path must end in 9.
  std::ofstream(app.directory / "tmp" / std::to_string(next)) << "taken";
  std::filesystem::create_directory(app.directory / "tmp" / std::to_string(next + 1));
  const std::string first = generateUniqueTemporaryPath();
  const std::string second = generateUniqueTemporaryPath();
  EXPECT_EQ(first, (app.directory / "tmp" / std::to_string(next + 2)).string());
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::filesystem::exists(first));
}

TEST_F(TempPathTest, WithoutOneSetTheFolderIsThePrivateOneInTheRuntimeFolder) {
  const std::filesystem::path runtime = app.directory / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  app.state().platformTemporaryDirectory.clear();
  const std::filesystem::path dir = platformTemporaryDirectory();
  old ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(dir, runtime / "vellora");
  EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all);
}

TEST(TempPathInstances, TwoInstancesInOneFolderGetDifferentNames) {
  testing::TestInstance a;
  a.await(ensureGlobalDirectories());
  // No file is made at this path, so the second instance cannot avoid it by finding the name
  // taken.
  const std::string fromA = generateUniqueTemporaryPath();
  testing::TestInstance b;
  b.state().platformTemporaryDirectory = a.directory;
  b.await(ensureGlobalDirectories());
  EXPECT_NE(generateUniqueTemporaryPath(), fromA);
}

}  // namespace
}  // namespace vellora
