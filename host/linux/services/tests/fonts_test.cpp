/*
 * Checks the list of installed font families and the lookup by name; both expect DejaVu Sans to be
 * installed.
 */
#include "host/linux/services/fonts.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "host/gui/platform.h"

namespace gui {
namespace {

TEST(FontsTest, FamiliesAreUniqueSortedAndIncludeInstalledOnes) {
  const json families = GetAvailableFontFamilies();
  ASSERT_TRUE(families.is_array());
  ASSERT_FALSE(families.empty());
  std::vector<std::string> names = families.get<std::vector<std::string>>();
  // A set drops duplicates, so equal sizes mean that no name occurs twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // The order ignores ASCII case, so a plain byte comparison would not do.
    return g_ascii_strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
}

TEST(FontsTest, KnowsFamiliesByName) {
  EXPECT_TRUE(HasFontFamily("DejaVu Sans"));
  EXPECT_FALSE(HasFontFamily("No Such Family 1234"));
  EXPECT_FALSE(HasFontFamily(""));
}

}  // namespace
}  // namespace gui
