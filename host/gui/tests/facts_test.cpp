/*
 * Checks the facts the host reports about its surroundings, along with a few small helpers. The
 * device id cases write their own files into a TempDir, so the result doesn't depend on the
 * machine running them. The rest call the helpers directly and pin their limits.
 */
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "host/gui/facts.h"
#include "host/gui/tests/support/host_test.h"

namespace gui {
namespace {

TEST(Facts, DeviceIdIsAKeyedHashOfTheMachineId) {
  testing::TempDir temp;
  testing::WriteFile(temp.path() / "machine-id", "0123456789abcdef0123456789abcdef\n");
  const std::string id = DeviceSNFromMachineIdFile(temp.path() / "machine-id");
  EXPECT_EQ(id.size(), 64u);
  // The id written above repeats these sixteen characters, so one search covers both of its
  // halves.
  EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id, DeviceSNFromMachineIdFile(temp.path() / "machine-id"));
  testing::WriteFile(temp.path() / "other", "fedcba9876543210fedcba9876543210\n");
  EXPECT_NE(id, DeviceSNFromMachineIdFile(temp.path() / "other"));
}

TEST(Facts, NoMachineIdGivesTheNotFoundText) {
  testing::TempDir temp;
  EXPECT_EQ(DeviceSNFromMachineIdFile(temp.path() / "missing"), "SN-NOT-FOUND-MAC");
  // A file holding only a line break counts as having no id, just like a missing file.
  testing::WriteFile(temp.path() / "empty", "\n");
  EXPECT_EQ(DeviceSNFromMachineIdFile(temp.path() / "empty"), "SN-NOT-FOUND-MAC");
}

TEST(Facts, HostFacts) {
  EXPECT_FALSE(GetUserName().empty());
  EXPECT_EQ(GetProductIdentifier(), "app.vellora.Vellora");  // the desktop's application id
  EXPECT_FALSE(GetAppVersion().empty());
  EXPECT_EQ(GetICUDataFilePath(), "");
}

TEST(Facts, RandDrawsWholeNumbersBelowN) {
  std::set<double> seen;
  for (int i = 0; i < 500; ++i) {
    const double value = Rand(10);
    EXPECT_EQ(value, static_cast<int>(value));
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 10);
    seen.insert(value);
  }
  // With even draws, a given value stays unseen in 500 tries with chance 0.9^500, about 1e-23.
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(Rand(1), 0);
  EXPECT_EQ(Rand(0), 0);
  EXPECT_EQ(Rand(-5), 0);
  // A fractional bound counts as its whole part, so 2.9 may give 0 or 1 but not 2.
  EXPECT_LT(Rand(2.9), 2);
}

TEST(Facts, StringStartsWith) {
  EXPECT_TRUE(StringStartsWith("/Window.Zoom", "/Window"));
  EXPECT_FALSE(StringStartsWith("/Win", "/Window"));
}

TEST(Facts, MainThreadIsTheProcessThread) {
  EXPECT_TRUE(IsMainThread());
  bool other = true;
  std::thread([&other] { other = IsMainThread(); }).join();
  EXPECT_FALSE(other);
}

}  // namespace
}  // namespace gui
