/*
 * Checks what a crash event carries, how many breadcrumbs are kept and when nothing is delivered.
 * The tests read the events that the app's reporter collects, after awaiting the capture that
 * produces them. The last test builds an instance of its own to see the state without a reporter.
 */
#include "app/base/crash_reporter.h"

#include <gtest/gtest.h>

#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

using CrashReporterTest = testing::AppTest;

TEST_F(CrashReporterTest, EventsCarryScopeAndBreadcrumbs) {
  auto& reporter = app.crashes();
  reporter.scope().setTag("edition", "free");
  reporter.scope().setContext("document", ui::Json::object({{"pages", 3}}));
  reporter.addBreadcrumb({.category = "page", .message = "2"});
  // The callback's scope belongs to this one event: it starts with the tags set above, and what is
  // added to it goes no further.
  app.await(reporter.captureMessage("hello", [](CrashScope& scope) { scope.setTag("extra", "1"); }));
  ASSERT_EQ(reporter.events.size(), 1u);
  const ui::Json json = reporter.events[0].toJson();
  EXPECT_EQ(json["message"], ui::Json("hello"));
  EXPECT_EQ(json["level"], ui::Json("info"));
  EXPECT_EQ(json["tags"]["edition"], ui::Json("free"));
  EXPECT_EQ(json["tags"]["extra"], ui::Json("1"));
  EXPECT_EQ(json["contexts"]["document"]["pages"], ui::Json(3));
  EXPECT_EQ(json["breadcrumbs"][0]["message"], ui::Json("2"));
  // The per-event scope does not stay behind.
  EXPECT_EQ(reporter.scope().tags.count("extra"), 0u);
}

// Of the messages "0" to "104" the five oldest are dropped, so "5" becomes the first of the
// hundred that remain.
TEST_F(CrashReporterTest, BreadcrumbsKeepTheLatestHundred) {
  for (int i = 0; i < 105; ++i) app.crashes().addBreadcrumb({.message = std::to_string(i)});
  EXPECT_EQ(app.crashes().breadcrumbs().size(), CrashReporter::kMaxBreadcrumbs);
  EXPECT_EQ(app.crashes().breadcrumbs().front().message, "5");
}

TEST_F(CrashReporterTest, DisabledReporterDeliversNothing) {
  app.crashes().enabled = false;
  // The future still completes when the reporter is disabled, so a caller may await it in either
  // state.
  app.await(app.crashes().captureException("E", "m", StackTrace("s")));
  EXPECT_TRUE(app.crashes().events.empty());
}

TEST(CrashReporterConfig, NoEndpointByDefault) {
  EXPECT_EQ(configuredCrashReportEndpoint(), "");
  testing::TestInstance app;
  // After null is set, `crashReporter()` still returns a reference, to a reporter that is not
  // enabled, so callers need no null check.
  app.state().setCrashReporter(nullptr);
  EXPECT_FALSE(app.state().crashReporter().isEnabled());
}

}  // namespace
}  // namespace vellora
