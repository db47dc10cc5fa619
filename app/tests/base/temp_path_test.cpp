#include "app/base/temp_path.h"

#include <gtest/gtest.h>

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
  std::ofstream(app.directory / "tmp" / std::to_string(next)) << "taken";
  std::filesystem::create_directory(app.directory / "tmp" / std::to_string(next + 1));
  const std::string first = generateUniqueTemporaryPath();
  const std::string second = generateUniqueTemporaryPath();
  EXPECT_EQ(first, (app.directory / "tmp" / std::to_string(next + 2)).string());
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::filesystem::exists(first));
}

TEST(TempPathInstances, TwoInstancesInOneFolderGetDifferentNames) {
  testing::TestInstance a;
  a.await(ensureGlobalDirectories());
  const std::string fromA = generateUniqueTemporaryPath();
  testing::TestInstance b;
  b.state().platformTemporaryDirectory = a.directory;
  b.await(ensureGlobalDirectories());
  EXPECT_NE(generateUniqueTemporaryPath(), fromA);
}

}  // namespace
}  // namespace vellora
