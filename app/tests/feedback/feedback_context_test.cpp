/*
 * Checks what a feedback report carries and how it goes out: the scrubbing of home folders, the
 * collected context, the dialog command, and a probe driven by environment variables that can open
 * the dialog or send a report by itself. The tests start the application module against a scripted
 * host, run code inside it through inModule() and let it work with settle(). Timers run on a
 * virtual loop that tests advance by hand, while uploads go to a loopback server in real time.
 * Host answers and the choice between fake and real document tabs have to be in place before
 * start().
 */
#include "app/feedback/feedback_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include "app/base/crash_reporter.h"
#include "app/feedback/feedback_dialog.h"
#include "app/main/startup.h"
#include "app/tabs/tab_contents.h"
#include "app/tabs/tab_model.h"
#include "app/tests/pdf/support/fake_engine.h"
#include "app/tests/support/fake_document_tab.h"
#include "app/tests/support/loopback_http_server.h"
#include "app/tests/support/module_test.h"
#include "app/tests/support/scoped_env.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"

namespace vellora {
namespace {

using ::testing::HasSubstr;

// HOME is set to a folder outside the usual places, so two rules are covered: the well-known user
// folders of the platforms, matched in either case for Windows paths, and the folder the
// environment names. The latter must match as a whole path segment.
TEST(FeedbackJson, HomeFoldersNaNAndKeys) {
  testing::ScopedEnv home("HOME", "/var/lib/anna");
  const struct {
    std::string in, out;
  } texts[] = {
      {"/Users/anna/Documents/a.pdf", "~/Documents/a.pdf"},
      {"open '/Users/bo b/x'", "open '~ b/x'"},  // a name ends at white space
      {"C:\\Users\\Bob\\x", "~\\x"},
      {"c:\\users\\bob", "~"},
      {"/home/anna/papers/a.pdf and /home/carl", "~/papers/a.pdf and ~"},
      {"/var/lib/anna/a.pdf", "~/a.pdf"},
      {"/var/lib/annabel/a.pdf", "/var/lib/annabel/a.pdf"},  // another folder that only starts alike
      {"/usr/share/doc", "/usr/share/doc"},
  };
  for (const auto& t : texts) EXPECT_EQ(scrubHomePaths(t.in), t.out) << t.in;

  // JSON has no form for NaN or infinity, so they become null at whatever depth they stand here.
  // Strings are scrubbed in lists and in object keys as well, while ordinary numbers, booleans and
  // null pass unchanged.
  const ui::Json safe = jsonSafe(ui::Json::object(
      {{"nan", std::nan("")},
       {"list", ui::Json::array({std::numeric_limits<double>::infinity(), 2.5, 7, true, nullptr, "/home/anna/x"})},
       {"/home/anna/key", ui::Json::object({{"deep", -std::numeric_limits<double>::infinity()}})}}));
  EXPECT_EQ(safe.dump(), R"({"nan":null,"list":[null,2.5,7,true,null,"~/x"],"~/key":{"deep":null}})");
}

// What the module of a test reaches; set before the module starts. Real document tabs when there
// are no fake ones.
testing::FakeDocumentTabs* moduleDocuments = nullptr;

// Starts the real application with two parts supplied by the test. The tab factory is chosen when
// the module asks for its tab model, so moduleDocuments is read then and not when the fixture is
// built.
void startModule() {
  StartupOptions options;
  options.collaborators.createTabModel = [](TabModelCallbacks callbacks, const ui::Json& tabStates) {
    DocumentTabFactory factory = moduleDocuments != nullptr ? moduleDocuments->factory() : Workspace::factory();
    return std::make_unique<TabModel>(TabModel::Options{.callbacks = std::move(callbacks), .documents = std::move(factory)},
                                      tabStates);
  };
  options.parts.tabContents = [](TabModel* model) -> ui::WidgetRef { return ui::make<TabContentsContainer>(model); };
  vellora::main(std::move(options));
}

// Points the module at its own fake tabs and answers the diagnostics request. The destructor
// clears the global pointer again, because the tabs it refers to end with the fixture.
class FeedbackContextTest : public testing::ModuleTest {
protected:
  FeedbackContextTest() : ModuleTest(startModule) {
    moduleDocuments = &documents;
    host->on("/Window.GetDiagnostics", [](const ui::Json&) {
      return ui::Json::object({{"diagnostics", ui::Json::object({{"sandboxed", false}, {"cpu", "x"}})}});
    });
  }
  ~FeedbackContextTest() override { moduleDocuments = nullptr; }

  // The collection has to start inside the module but finishes over several turns of it, so the
  // future is carried out of the lambda and the module is run for up to 200 rounds until it
  // completes.
  FeedbackContext collect() {
    std::optional<ui::Future<FeedbackContext>> collecting;
    inModule([&] { collecting = FeedbackContext::collect(state().window()); });
    for (int i = 0; i < 200 && !collecting->isCompleted(); ++i) settle();
    EXPECT_TRUE(collecting->isCompleted());
    return collecting->get();
  }

  // The host's snapshot: these bytes in the file asked for.
  void answerSnapshots(std::string bytes = "\xFF\xD8snapshot") {
    // Keeps the request for later checks and writes the bytes to the path the module chose, as the
    // module reads the picture from that file and not from the answer.
    host->on("/Window.TakeSnapshot", [this, bytes](const ui::Json& request) {
      snapshots.push_back(request);
      std::ofstream(request["path"].stringOr(""), std::ios::binary) << bytes;
      return ui::Json::object();
    });
  }
  std::vector<const FeedbackDialog*> dialogs() {
    std::vector<const FeedbackDialog*> shown;
    for (ui::Element* element : findAll(ui::find::byType<FeedbackDialog>())) {
      shown.push_back(&static_cast<const FeedbackDialog&>(element->widget()));
    }
    return shown;
  }
  // Runs the module until `done` holds; an upload answers from its own thread, so real time passes.
  template <class F>
  bool waitFor(F done) {
    // The deadline of 60 seconds is on the real clock, since the server's thread does not follow
    // the virtual one. The condition is tested once more at the end, so a result that arrives with
    // the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      settle();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  testing::FakeDocumentTabs documents;
  std::vector<ui::Json> snapshots;
};

// The module with real document tabs on the scripted engine.
class FeedbackDocumentContextTest : public FeedbackContextTest {
protected:
  // Runs after the base constructor and clears the pointer set there, so the module falls back to
  // the real workspace factory.
  FeedbackDocumentContextTest() {
    moduleDocuments = nullptr;
    host->on("/File.IsWritableFile", [](const ui::Json&) { return ui::Json::object({{"writable", true}}); });
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
  }
  // Writes a file of exactly the given length, so sizes in the context and in the upload can be
  // compared as plain numbers.
  std::string documentOf(std::size_t bytes) {
    const std::string path = (directory / "Report.pdf").string();
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'p');
    return path;
  }
  void open(const std::string& path) {
    inModule([&] { dynamic_cast<TabModel*>(state().window().tabModel())->openWorkspaces({path}); });
    settle();
  }

  testing::FakeEngine pdf{*host};
};

TEST_F(FeedbackContextTest, TheHomeTabSendsNoDocumentAndTrailsAreCut) {
  start();
  inModule([&] {
    ui::Json files = ui::Json::array();
    // 80 files are cut to the last 50, so f30 comes first. The reporter's own limit is raised to
    // 300 to let all 200 steps reach the collection, whose cut to 150 then starts at step 50 and
    // ends with the warning at step 199.
    for (int i = 0; i < 80; ++i) files.push_back("/home/anna/f" + std::to_string(i) + ".pdf");
    state().tracer().setContexts("Failed Files", files);
    reporter->maxBreadcrumbs = 300;
    for (int i = 0; i < 200; ++i) {
      state().crashReporter().addBreadcrumb({.category = "nav", .message = "step " + std::to_string(i),
                                             .level = i == 199 ? "warning" : "info"});
    }
  });
  const FeedbackContext context = collect();
  const ui::Json& values = context.values;
  EXPECT_FALSE(context.document.has_value());
  EXPECT_TRUE(values["document"].isNull());
  std::vector<std::string> keys;
  for (const auto& [key, value] : values.asObject()) keys.push_back(key);
  // Comparing an ordered list fixes the order of the sections along with their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"schema", "collectedAt", "app", "os", "culture", "accessibility", "native",
                                            "window", "document", "custom", "breadcrumbs", "logs"}));
  EXPECT_EQ(values["os"]["name"], ui::Json("linux"));
  EXPECT_GT(values["os"]["processors"].intOr(0), 0);
  EXPECT_EQ(values["app"]["store"], ui::Json("direct"));
  EXPECT_GT(values["app"]["rssBytes"].intOr(0), 0);
  EXPECT_EQ(values["native"]["cpu"], ui::Json("x"));
  EXPECT_EQ(values["window"]["tabs"].size(), 1u);
  EXPECT_EQ(values["window"]["tabs"][0]["selected"], ui::Json(true));
  EXPECT_EQ(values["window"]["logicalSize"], ui::Json::array({800, 600}));

  const ui::Json& failed = values["custom"]["Failed Files"];
  ASSERT_EQ(failed.size(), 50u);
  EXPECT_EQ(failed[0], ui::Json("~/f30.pdf"));  // the last 50, home folders scrubbed
  const ui::Json& crumbs = values["breadcrumbs"];
  ASSERT_EQ(crumbs.size(), 150u);
  EXPECT_EQ(crumbs[0]["m"], ui::Json("step 50"));
  EXPECT_FALSE(crumbs[0].contains("l"));  // info carries no level
  EXPECT_EQ(crumbs[149]["l"], ui::Json("warning"));
  EXPECT_THAT(crumbs[0]["t"].stringOr(""), ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]+Z"));
}

TEST_F(FeedbackDocumentContextTest, ALoadingDocumentHasNoPagesAndADeletedOneIsNotAttached) {
  start();
  const std::string path = documentOf(1234);
  open(path);
  ASSERT_FALSE(pdf.connections.empty());  // the engine was asked and has not answered yet

  FeedbackContext context = collect();
  const ui::Json& document = context.values["document"];
  EXPECT_EQ(document["name"], ui::Json("Report.pdf"));
  EXPECT_EQ(document["loadPhase"], ui::Json("loading"));
  EXPECT_EQ(document["bytes"], ui::Json(1234));
  // Facts that are unknown while loading are left out rather than sent as null, and "exists"
  // appears once the file is gone.
  for (const char* key : {"pages", "dirty", "mode", "zoom", "exists"}) EXPECT_FALSE(document.contains(key)) << key;
  ASSERT_TRUE(context.document.has_value());
  EXPECT_EQ(context.document->path, path);
  EXPECT_EQ(context.document->size, 1234);
  EXPECT_EQ(std::as_const(context.values)["window"]["tabs"][0]["loadPhase"], ui::Json("loading"));

  // The tab stays open while its file disappears, so the second collection still describes the
  // document but has no size and no attachment.
  std::filesystem::remove(path);
  context = collect();
  EXPECT_EQ(context.values["document"]["exists"], ui::Json(false));
  EXPECT_FALSE(context.values["document"].contains("bytes"));
  EXPECT_FALSE(context.document.has_value());  // nothing to attach
}

TEST_F(FeedbackContextTest, TheCommandTakesTheScreenshotAndContextFirstAndOpensOneDialog) {
  answerSnapshots();
  start();
  std::optional<ui::Future<void>> first, second;
  // Both calls run in one turn of the module, before the first has a dialog to show. The second
  // completes at once, while the first stays pending as long as the dialog is open.
  inModule([&] {
    first = showFeedbackDialog();
    second = showFeedbackDialog();  // one is being prepared: ignored
  });
  settle();
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0]["quality"], ui::Json(0.6));
  EXPECT_FALSE(std::filesystem::exists(snapshots[0]["path"].stringOr("")));  // read, then removed
  EXPECT_TRUE(second->isCompleted());
  ASSERT_EQ(dialogs().size(), 1u);
  EXPECT_EQ(dialogs()[0]->props.screenshot, "\xFF\xD8snapshot");
  EXPECT_EQ(dialogs()[0]->props.context.values["os"]["name"], ui::Json("linux"));
  EXPECT_FALSE(first->isCompleted());

  inModule([&] { ui::unawaited(showFeedbackDialog()); });  // one is shown: ignored
  settle();
  EXPECT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(dialogs().size(), 1u);
}

TEST_F(FeedbackContextTest, AFailedScreenshotOnlyCostsTheScreenshot) {
  // The host reports a failure instead of writing a file. The dialog still opens, with no
  // screenshot rather than an empty one.
  host->on("/Window.TakeSnapshot", [](const ui::Json&) { return ui::Json::object({{"_success", false}}); });
  start();
  inModule([&] { ui::unawaited(showFeedbackDialog()); });
  settle();
  ASSERT_EQ(dialogs().size(), 1u);
  EXPECT_EQ(dialogs()[0]->props.screenshot, std::nullopt);
}

TEST_F(FeedbackContextTest, TheProbeOpensTheDialogFourSecondsAfterStart) {
  answerSnapshots();
  // The spaces around the value check that it is trimmed before it is compared.
  testing::ScopedEnv probe("VELLORA_TEST_FEEDBACK", " open ");
  start();
  inModule([&] { scheduleFeedbackProbe(); });
  // Stops one millisecond short of the four seconds; the single millisecond after the check then
  // reaches 4000 and opens the dialog.
  inModule([&] { engine->instance().loop().advance(std::chrono::milliseconds(3999)); });
  settle();
  EXPECT_TRUE(dialogs().empty());
  inModule([&] { engine->instance().loop().advance(std::chrono::milliseconds(1)); });
  settle();
  EXPECT_EQ(dialogs().size(), 1u);
}

// Runs the whole way from the probe to the server without a dialog. The POST is answered with an
// id and a document token, and the PUT that follows brings the document.
TEST_F(FeedbackDocumentContextTest, TheSubmittingProbeSendsTheOpenDocument) {
  testing::LoopbackHttpServer server([](const testing::RecordedRequest& request) {
    return testing::LoopbackAnswer{200, request.method == "POST" ? R"({"id":"p1","documentToken":"tk"})" : ""};
  });
  testing::ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/feedback").c_str());
  testing::ScopedEnv probe("VELLORA_TEST_FEEDBACK", "submit");
  testing::ScopedEnv email("VELLORA_TEST_FEEDBACK_EMAIL", " probe@example.org ");
  answerSnapshots("\xFF\xD8shot");
  start();
  open(documentOf(10 * 1000 * 1000));
  inModule([&] { scheduleFeedbackProbe(); });
  inModule([&] { engine->instance().loop().advance(std::chrono::seconds(4)); });
  // Waits for a probe line of either outcome, so a failed submission ends the wait early and shows
  // its message in the next check. The six screenshot bytes are the two escaped ones plus "shot".
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(printed.begin(), printed.end(), [](const std::string& line) { return line.find("[feedback] probe: ") != std::string::npos; });
  }));
  EXPECT_THAT(printed, ::testing::Contains(HasSubstr("[feedback] probe: sent id=p1 message= screenshot=6B document=10000000B")));
  EXPECT_TRUE(dialogs().empty());
  const std::vector<testing::RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(requests[0].body, HasSubstr("[test] VELLORA_TEST_FEEDBACK=submit — automatic end-to-end check"));
  EXPECT_THAT(requests[0].body, HasSubstr("probe@example.org\r\n"));
  EXPECT_THAT(requests[0].body, HasSubstr("Feedback probe\r\n"));
  EXPECT_THAT(requests[0].body, HasSubstr("10000000\r\n"));
  EXPECT_EQ(requests[1].method, "PUT");
  // The second body is exactly as long as the file, so the document travels alone, while its size
  // went ahead in the first request.
  EXPECT_EQ(requests[1].body.size(), 10u * 1000 * 1000);
}

TEST_F(FeedbackContextTest, AHostThatDoesNotAnswerLeavesTheNativeSectionEmpty) {
  // Replaces the answer set by the fixture. The section must remain an object, so a reader of the
  // report finds the same shape as usual.
  host->on("/Window.GetDiagnostics", [](const ui::Json&) -> ui::Json { throw std::runtime_error("no diagnostics"); });
  start();
  const FeedbackContext context = collect();
  EXPECT_TRUE(context.values["native"].isObject());
  EXPECT_EQ(context.values["os"]["name"], ui::Json("linux"));  // the rest still goes
}

// The four sections cover the ways one can end: an exception before a future exists, an exception
// inside a coroutine, no answer, and a normal result. A failure turns into an object with an
// "error" text, so the others are not held up by it.
TEST_F(FeedbackContextTest, ASectionThatThrowsOrHangsBecomesItsErrorAndTheRestGoesOn) {
  start();
  ui::Completer<ui::Json> never;
  std::optional<ui::Future<ui::Json>> thrown, failed, hung, fine;
  inModule([&] {
    thrown = guardSection("thrown", []() -> ui::Future<ui::Json> { throw std::runtime_error("no window"); });
    failed = guardSection("failed", []() -> ui::Future<ui::Json> {
      throw std::runtime_error("gone");
      // Not reached, but its presence makes the lambda a coroutine, so the exception arrives
      // through the future and not from the call itself.
      co_return ui::Json();
    });
    hung = guardSection("hung", [&] { return never.future(); });
    fine = guardSection("fine", [] { return ui::Future<ui::Json>::value(ui::Json::object({{"a", 1}})); });
  });
  settle();
  ASSERT_TRUE(thrown->isCompleted() && failed->isCompleted() && fine->isCompleted());
  EXPECT_EQ(thrown->get(), ui::Json::object({{"error", "no window"}}));
  EXPECT_EQ(failed->get(), ui::Json::object({{"error", "gone"}}));
  EXPECT_EQ(fine->get(), ui::Json::object({{"a", 1}}));
  EXPECT_FALSE(hung->isCompleted());
  // At 2999 ms the section is still waited for; two more make 3001 and pass the limit of three
  // seconds.
  inModule([&] { engine->instance().loop().advance(std::chrono::milliseconds(2999)); });
  EXPECT_FALSE(hung->isCompleted());
  inModule([&] { engine->instance().loop().advance(std::chrono::milliseconds(2)); });
  ASSERT_TRUE(hung->isCompleted());
  EXPECT_EQ(hung->get(), ui::Json::object({{"error", "time-out after 3 seconds"}}));
  EXPECT_THAT(printed, ::testing::Contains(HasSubstr("[feedback] thrown 没收到: no window")));
}

}  // namespace
}  // namespace vellora
