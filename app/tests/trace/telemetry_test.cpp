/*
 * Sends telemetry events to a loopback HTTP server and checks the JSON bodies, the install id kept
 * in the host's config and the log lines. Each test first sets the endpoint through an environment
 * variable and, where it matters, the package identifier, since both decide whether an event goes
 * out and under which app label. Sending runs on a worker, so settle() has to come between send()
 * and a look at the results.
 */
#include "app/trace/telemetry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/base/http_client.h"
#include "app/tests/support/loopback_http_server.h"
#include "app/tests/support/scoped_env.h"
#include "app/tests/support/window_channel_fixture.h"

namespace vellora {
namespace {

using testing::ScopedEnv;

class TelemetryTest : public testing::WindowChannelTest {
protected:
  void withPackage(const std::string& bundleIdentifier) {
    app.state().packageInfo = PackageInfo{"Vellora", "5.2.0", "520", bundleIdentifier};
  }
  // Lets the worker finish and hands its results to the loop.
  void settle() {
    // Work passes back and forth between loop and worker: the first pump can start a request, the
    // wait lets it finish, the second pump delivers its result, which may start the next step.
    // Five rounds are a fixed bound, so a longer chain of steps would need more.
    for (int i = 0; i < 5; ++i) {
      app.pump();
      app.state().http().waitUntilIdle();
      app.pump();
    }
  }
};

TEST_F(TelemetryTest, NothingIsSentWithoutAnEndpoint) {
  // Three spaces read back as an empty endpoint, so a blank value counts as none.
  ScopedEnv url("VELLORA_TELEMETRY_URL", "   ");
  withPackage("vellora.mac");
  EXPECT_EQ(telemetry().endpoint(), "");
  telemetry().send(TelemetryEvent::appLaunched);
  settle();
  EXPECT_TRUE(app.host().requestsNamed("/Config.Load").empty());  // no install id made either
}

TEST_F(TelemetryTest, AnOverriddenEndpointSendsOtherBuildsAsDev) {
  testing::LoopbackHttpServer server;
  ScopedEnv url("VELLORA_TELEMETRY_URL", server.url("/api/events").c_str());
  withPackage("org.example.other");
  telemetry().send(TelemetryEvent::featureUsed, "open_document");
  // A source in this form is left out of the body, yet the event itself still goes, with its
  // value.
  telemetry().send(TelemetryEvent::usageTime, "Bad-Source", "300");
  settle();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  ui::Json first = ui::Json::parse(requests[0].body);
  ui::Json second = ui::Json::parse(requests[1].body);
  // Swaps just the parsed bodies. The path and header checks below use requests[0] in arrival
  // order, which works because they hold for either event.
  if (first["event"] != ui::Json("feature_used")) std::swap(first, second);  // may arrive in any order
  EXPECT_EQ(requests[0].path, "/api/events");
  EXPECT_THAT(requests[0].headers, ::testing::HasSubstr("content-type: application/json"));
  EXPECT_EQ(first["app"], ui::Json("dev"));
  EXPECT_EQ(first["source"], ui::Json("open_document"));
  EXPECT_EQ(first["app_version"], ui::Json("5.2.0"));
  EXPECT_EQ(first["build"], ui::Json("520"));
  EXPECT_TRUE(first["os_version"].isString());
  EXPECT_TRUE(first["locale"].isString());
  EXPECT_EQ(second["event"], ui::Json("usage_time"));
  EXPECT_FALSE(second.contains("source"));
  EXPECT_EQ(second["value"], ui::Json("300"));
  // One install id, kept in the "telemetry" dictionary.
  const std::string id = first["install_id"].asString();
  EXPECT_EQ(id.size(), 36u);
  // Index 14 opens the third group (8 + 1 + 4 + 1), where a UUID carries its version digit.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(second["install_id"], first["install_id"]);
  EXPECT_EQ(app.host().config["telemetry"]["installId"], ui::Json(id));
}

TEST_F(TelemetryTest, UnknownBuildWithoutOverrideSendsNothing) {
  ScopedEnv url("VELLORA_TELEMETRY_URL", nullptr);
  withPackage("org.example.other");
  EXPECT_FALSE(app.await(telemetry().resolve()));
  EXPECT_FALSE(telemetry().app());
}

TEST_F(TelemetryTest, AnEmptyStoredInstallIdIsReplaced) {
  // An empty id counts as missing. The second call must give the same id, so the replacement is
  // kept and not made anew each time.
  app.host().config["telemetry"] = ui::Json::object({{"installId", ""}});
  const std::string id = app.await(telemetry().installId());
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(app.await(telemetry().installId()), id);
}

TEST_F(TelemetryTest, DebugLinesAndAnUnreachableService) {
  ScopedEnv debug("VELLORA_TELEMETRY_DEBUG", "1");
  // Declared outside the block so that the address outlives the server, which is destroyed at the
  // closing brace and leaves nobody to answer there.
  std::string deadUrl;
  {
    testing::LoopbackHttpServer gone;
    deadUrl = gone.url("/api/events");
  }
  ScopedEnv url("VELLORA_TELEMETRY_URL", deadUrl.c_str());
  withPackage("vellora.mac");
  telemetry().send(TelemetryEvent::appLaunched);
  settle();
  auto lines = Logger::recentLines();
  // One line announces the send, the other reports its failure. A missing source or detail shows
  // as "-".
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("[Telemetry][WARN] [telemetry] → app_launched source=- detail=-"));
  EXPECT_THAT(lines[1], ::testing::HasSubstr("[telemetry] ✗ app_launched: "));
}

TEST(TelemetryIds, Version4Form) {
  const std::string id = Telemetry::newInstallId();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[8], '-');
  EXPECT_EQ(id[13], '-');
  EXPECT_EQ(id[14], '4');
  // Index 19 opens the fourth group. Its top two bits are 1 and 0 in a version 4 UUID, which
  // leaves 8, 9, a or b.
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(Telemetry::newInstallId(), id);
}

}  // namespace
}  // namespace vellora
