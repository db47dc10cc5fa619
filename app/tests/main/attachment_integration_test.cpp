/*
 * Checks what the integration adds to crash reports: a screenshot and the last document for an
 * error, nothing for an input/output error or a plain message. The fixture feeds it from two
 * sources that read the fixture's own fields, so a test sets the fields, raises an error and looks
 * at the recorded event. Installing wraps the reporter's beforeSend hook and close puts the
 * earlier hook back, so the order of these steps matters.
 */
#include "app/main/attachment_integration.h"

#include <gtest/gtest.h>

#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

class AttachmentIntegrationTest : public testing::AppTest {
protected:
  AttachmentIntegrationTest() {
    // Both sources capture the fixture and read its fields when they are called, so a test can
    // still change the path or the failure flag after construction.
    integration = std::make_shared<MyAttachmentIntegration>(MyAttachmentIntegration::Sources{
        .takeSnapshot =
            [this]() -> ui::Future<std::optional<std::string>> {
              ++snapshots;
              // Throws before a future exists, so the integration has to handle a source that
              // fails at the call itself.
              if (snapshotFails) throw std::runtime_error("no window");
              return ui::Future<std::optional<std::string>>::value(std::string("JPEG"));
            },
        .lastDocumentPath = [this] { return documentPath; }});
    integration->call(reporter());
  }
  CrashReporter& reporter() { return app.crashes(); }
  std::vector<std::string> attachmentNames(std::size_t event) {
    std::vector<std::string> names;
    for (const auto& a : app.crashes().events.at(event).scope.attachments) names.push_back(a.filename);
    return names;
  }
  void error(std::string type = "StateError") {
    app.await(reporter().captureException(std::move(type), "it broke", StackTrace::current()));
  }

  std::shared_ptr<MyAttachmentIntegration> integration;
  std::string documentPath = "/docs/report.pdf";
  int snapshots = 0;
  bool snapshotFails = false;
};

TEST_F(AttachmentIntegrationTest, EachDocumentTravelsWithOneErrorReport) {
  error();
  error();
  ASSERT_EQ(app.crashes().events.size(), 2u);
  EXPECT_EQ(attachmentNames(0), (std::vector<std::string>{"screenshot.jpg", "report.pdf"}));
  EXPECT_EQ(app.crashes().events[0].scope.attachments[0].contentType, "image/jpeg");
  EXPECT_EQ(app.crashes().events[0].scope.attachments[0].bytes, "JPEG");
  EXPECT_EQ(app.crashes().events[0].scope.attachments[1].path, "/docs/report.pdf");
  EXPECT_EQ(attachmentNames(1), (std::vector<std::string>{"screenshot.jpg"}));
  // The count goes up for both errors, although only the first report carried the document.
  EXPECT_EQ(integration->attachedDocuments().at("/docs/report.pdf"), 2);
  EXPECT_EQ(reporter().integrations, (std::vector<std::string>{"myAttachmentIntegration"}));
}

TEST_F(AttachmentIntegrationTest, ReportsThatAreNotAboutTheWindowCarryNothing) {
  struct Case {
    const char* what;
    std::function<ui::Future<void>(CrashReporter&)> send;
  };
  const Case cases[] = {
      {"an input/output error",
       [](CrashReporter& r) { return r.captureException("filesystem_error", "disk", StackTrace::current()); }},
      {"a plain message", [](CrashReporter& r) { return r.captureMessage("hello"); }},
  };
  for (const Case& c : cases) {
    // Cleared so that each case finds its own event at index 0.
    app.crashes().events.clear();
    app.await(c.send(reporter()));
    ASSERT_EQ(app.crashes().events.size(), 1u) << c.what;
    EXPECT_TRUE(app.crashes().events[0].scope.attachments.empty()) << c.what;
  }
  // The snapshot source is not even asked for these reports.
  EXPECT_EQ(snapshots, 0);
}

TEST_F(AttachmentIntegrationTest, WithoutADocumentOnlyTheScreenshotGoes) {
  // A path of nothing but white space counts as no document.
  documentPath = "  \n";
  error();
  EXPECT_EQ(attachmentNames(0), (std::vector<std::string>{"screenshot.jpg"}));
  EXPECT_TRUE(integration->attachedDocuments().empty());
}

TEST_F(AttachmentIntegrationTest, AFailedAttachmentStillSendsTheReport) {
  snapshotFails = true;
  error();
  ASSERT_EQ(app.crashes().events.size(), 1u);
  // The document path is still set here, so a failed snapshot costs the report its document too.
  EXPECT_TRUE(app.crashes().events[0].scope.attachments.empty());
  bool logged = false;
  for (const auto& line : app.printed) logged = logged || line.find("_MyAttachmentIntegration failed.") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(AttachmentIntegrationTest, AnEarlierHookRunsFirstAndMayDropTheEvent) {
  // The fixture has already installed the integration. It is taken out first, so that the hook set
  // next is the one the second call finds and wraps.
  integration->close();
  std::vector<std::string> seen;
  reporter().beforeSend = [&](CrashEvent event, std::shared_ptr<CrashHint>) {
    seen.push_back(event.message);
    if (event.message == "drop me") return ui::Future<std::optional<CrashEvent>>::value(std::nullopt);
    return ui::Future<std::optional<CrashEvent>>::value(std::move(event));
  };
  integration->call(reporter());
  app.await(reporter().captureException("StateError", "drop me", StackTrace::current()));
  EXPECT_TRUE(app.crashes().events.empty());
  EXPECT_EQ(snapshots, 0);
  error();
  EXPECT_EQ(seen, (std::vector<std::string>{"drop me", "it broke"}));
  // The dropped event was never recorded, so this error is event 0, and it still gets the document
  // because the drop did not use up its one report.
  EXPECT_EQ(attachmentNames(0), (std::vector<std::string>{"screenshot.jpg", "report.pdf"}));

  integration->close();
  error();
  EXPECT_TRUE(app.crashes().events.back().scope.attachments.empty());
  EXPECT_EQ(seen.size(), 3u);  // the earlier hook is back in place
}

}  // namespace
}  // namespace vellora
