/*
 * Tests which links are handed to the opener and which are turned away with a logged warning. The
 * fixture replaces the opener with one that only records, so accepted links show up in a list and
 * nothing is launched. Links to the maker's own domain gain a parameter that names their source.
 */
#include "app/base/url_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/base/logger.h"
#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

class URLTest : public testing::AppTest {
protected:
  URLTest() {
    app.state().linkOpener = [this](const std::string& uri) { opened.push_back(uri); };
  }
  // Cuts the 13 characters before the level tag off the newest line; with no lines logged it gives
  // an empty string.
  std::string lastWarning() {
    auto lines = Logger::recentLines();
    return lines.empty() ? "" : lines.back().substr(13);
  }
  std::vector<std::string> opened;
};

TEST_F(URLTest, OpensWebAndMailLinks) {
  openURL("  https://example.org/a  ");
  openURL("MAILTO:someone@example.org");
  openURL("http://example.org/?q=1");
  EXPECT_THAT(opened, ::testing::ElementsAre("https://example.org/a", "MAILTO:someone@example.org",
                                             "http://example.org/?q=1"));
  EXPECT_TRUE(app.printed.empty());
}

TEST_F(URLTest, MakerLinksSayWhereTheyCameFrom) {
  const std::string domain = makerWebDomain();
  openURL("https://" + domain + "/help");
  // An existing query is extended with & instead of a second question mark.
  openURL("https://" + domain + "/help?topic=1");
  EXPECT_THAT(opened, ::testing::ElementsAre("https://" + domain + "/help?from=Vellora-linux",
                                             "https://" + domain + "/help?topic=1&from=Vellora-linux"));
}

TEST_F(URLTest, Refusals) {
  struct Case {
    const char* text;
    std::string warning;
  };
  const Case cases[] = {
      {"   ", "[WARN] [openURL] 空 URL,忽略"},
      {"example.org/page", "[WARN] [openURL] 无法解析的 URL,忽略: example.org/page"},
      {"file:///etc/passwd", "[WARN] [openURL] 不放行的 scheme,忽略: file"},
      {"javascript:alert(1)", "[WARN] [openURL] 不放行的 scheme,忽略: javascript"},
  };
  for (const auto& c : cases) {
    openURL(c.text);
    EXPECT_EQ(lastWarning(), c.warning) << c.text;
  }
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace vellora
