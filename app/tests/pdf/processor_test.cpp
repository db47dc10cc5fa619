// The processing connection with the scripted engine: file properties, passwords, new documents,
// and tasks that see only their own events, their cancel and their refusal.
#include <gtest/gtest.h>

#include "app/base/temp_path.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/editor_fixture.h"
#include "toolkit/base/errors.h"

namespace vellora {
namespace {

using testing::EditorTest;

// Opens the processing connection and numbers the tasks predictably. Tests then play the engine's
// part by sending events that carry those numbers.
class ProcessorTest : public EditorTest {
protected:
  ProcessorTest() {
    processor().init();
    app.pump();
    // The counter lives inside the answering lambda, so the first started task gets 41, the next
    // 42 and so on. Tests name these ids directly, and a test that replaces the answer loses the
    // numbering.
    std::int64_t next = 41;
    engine.answerWith("/Task.Start", [next](const ui::Json&) mutable { return ui::Json::object({{"taskId", next++}}); });
  }

  struct Seen {
    std::vector<double> progress;
    std::vector<ui::Json> finished;
    int canceled = 0;
  };
  // The callbacks hold references to the given record, so it has to be declared before the task
  // and outlive it.
  static Task::Callbacks recordInto(Seen& seen) {
    return Task::Callbacks{.progress = [&seen](double f) { seen.progress.push_back(f); },
                           .finished = [&seen](const ui::Json& e) { seen.finished.push_back(e); },
                           .canceled = [&seen] { ++seen.canceled; }};
  }
  void event(const std::string& name, ui::Json fields = ui::Json::object()) {
    fields.set("_name", name);
    emit(std::move(fields));
  }
};

// The fixture has already called init, so a second call must throw and leave the single connection
// as it was.
TEST_F(ProcessorTest, OpensOneProcessingConnectionOnce) {
  ASSERT_EQ(engine.connections.size(), 1u);
  EXPECT_EQ(engine.last().params, ui::Json::object());
  EXPECT_THROW(processor().init(), ui::StateError);
  PDFChannel* channel = app.await(processor().channel());
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->logName(), "Processor/" + std::to_string(engine.last().id));
}

// A value of the wrong type is not converted: the string "12" gives 0 pages and the number 1 does
// not count as encrypted. A reply marked as failed gives the defaults even if it carries usable
// data.
TEST_F(ProcessorTest, PropertiesOfTheExpectedTypeOrTheDefaults) {
  struct Case {
    const char* data;
    std::int64_t pages;
    bool encrypted;
  } cases[] = {
      {R"({"data": {"pages": 12, "encrypted": true}})", 12, true},
      {R"({"data": {"pages": "12", "encrypted": 1}})", 0, false},
      {R"({"data": [1]})", 0, false},
      {R"({"_success": false, "_error": "unreadable", "data": {"pages": 3, "encrypted": true}})", 0, false},
  };
  for (const Case& c : cases) {
    engine.answer("/GetProperties", ui::Json::parse(c.data));
    EXPECT_EQ(app.await(processor().getPages(URI("/d/a.pdf", "pw"))), c.pages) << c.data;
    EXPECT_EQ(app.await(processor().isEncrypted("/d/a.pdf")), c.encrypted) << c.data;
  }
  // Requests are listed in the order they were made, so the first two belong to the first case:
  // the page count, then the encryption query. Each asks for its own property only.
  const auto asked = engine.requests("/GetProperties");
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0]["url"], ui::Json("/d/a.pdf"));
  EXPECT_EQ(asked[0]["password"], ui::Json("pw"));
  EXPECT_EQ(asked[0]["properties"], ui::Json::parse(R"(["pages"])"));
  // isEncrypted gets a bare path here, and the request still carries a password field, left empty.
  EXPECT_EQ(asked[1]["password"], ui::Json(""));
  EXPECT_EQ(asked[1]["properties"], ui::Json::parse(R"(["encrypted"])"));
}

TEST_F(ProcessorTest, PasswordsAndNewDocuments) {
  engine.answer("/VerifyPassword", ui::Json::object({{"_success", false}, {"_error", "wrong password"}}));
  EXPECT_FALSE(app.await(processor().verifyPassword("/d/a.pdf", "nope")));
  // An empty reply counts as a success: only an explicit "_success" of false makes the check fail.
  // The new answer replaces the one set before.
  engine.answer("/VerifyPassword", ui::Json::object());
  EXPECT_TRUE(app.await(processor().verifyPassword("/d/a.pdf", "right")));

  engine.answer("/SetPassword", ui::Json::object());
  EXPECT_TRUE(app.await(processor().setPassowrd("/d/a.pdf", "old", "new", "/d/out.pdf")));
  const auto set = engine.requests("/SetPassword");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0]["newPassword"], ui::Json("new"));
  EXPECT_EQ(set[0]["output"], ui::Json("/d/out.pdf"));

  const ui::Json inputs = ui::Json::parse(R"([{"format": "text", "data": "hi"}])");
  app.await(ensureGlobalDirectories());
  engine.answer("/NewDocument", ui::Json::object());
  // The caller gives no output path; the processor chooses one and returns it. The checks below
  // make sure that the engine was asked to write to that same path.
  const auto made = app.await(processor().newDocumentFromClipboard(inputs));
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->ends_with(".pdf"));
  EXPECT_EQ(engine.requests("/NewDocument")[0]["output"], ui::Json(*made));
  EXPECT_EQ(engine.requests("/NewDocument")[0]["input"], inputs);
  // On a refusal the result is an empty optional rather than a path to a file that was not
  // written.
  engine.answer("/NewDocument", ui::Json::object({{"_success", false}}));
  EXPECT_FALSE(app.await(processor().newDocumentFromClipboard(inputs)).has_value());
}

TEST_F(ProcessorTest, AClosedConnectionConfirmsNothing) {
  // The engine would confirm the password, so the false result below can only come from the closed
  // connection.
  engine.answer("/VerifyPassword", ui::Json::object());
  app.await(processor().close());
  EXPECT_FALSE(app.await(processor().verifyPassword("/d/a.pdf", "x")));
  EXPECT_FALSE(app.await(processor().setPassowrd("/d/a.pdf", "", "x", "/d/o.pdf")));
  EXPECT_FALSE(app.await(processor().extractEntries(ui::Json::array(), "/d/o.pdf")));
}

TEST_F(ProcessorTest, TwoTasksSeeOnlyTheirOwnEvents) {
  Seen a, b;
  Task merge("Merge", recordInto(a));
  Task split("Split", recordInto(b));
  // start() completes with the id the engine assigned. Later events are matched to the task by
  // that id.
  EXPECT_EQ(app.await(merge.start(ui::Json::object({{"output", "/d/m.pdf"}}))), 41);
  EXPECT_EQ(app.await(split.start(ui::Json::object({{"ranges", "1-2"}}))), 42);
  const auto started = engine.requests("/Task.Start");
  ASSERT_EQ(started.size(), 2u);
  // The task's type is added to the caller's own fields in one flat request.
  EXPECT_EQ(started[0]["taskType"], ui::Json("Merge"));
  EXPECT_EQ(started[0]["output"], ui::Json("/d/m.pdf"));
  EXPECT_EQ(started[1]["taskType"], ui::Json("Split"));

  event("/Task.OnProgress", ui::Json::object({{"taskId", 41}, {"progress", 50}}));
  event("/Task.OnProgress", ui::Json::object({{"taskId", 42}, {"progress", 25}}));
  // Progress arrives as a percentage and is passed on as a fraction, 25 becoming 0.25. A value
  // that is not a number is dropped, so this event adds nothing to the list.
  event("/Task.OnProgress", ui::Json::object({{"taskId", 42}, {"progress", "lots"}}));
  EXPECT_EQ(a.progress, std::vector<double>{0.5});
  EXPECT_EQ(b.progress, std::vector<double>{0.25});

  split.cancel();
  app.pump();
  const auto cancels = engine.requests("/Task.Cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]["taskId"], ui::Json(42));
  // The canceled callback answers the engine's event for task 42. The merge, with id 41, keeps
  // running.
  event("/Task.OnCanceled", ui::Json::object({{"taskId", 42}}));
  EXPECT_EQ(b.canceled, 1);
  EXPECT_EQ(a.canceled, 0);
  EXPECT_FALSE(split.isRunning());
  EXPECT_TRUE(merge.isRunning());

  event("/Task.OnFinished", ui::Json::object({{"taskId", 41}, {"output", "/d/m.pdf"}}));
  ASSERT_EQ(a.finished.size(), 1u);
  EXPECT_EQ(a.finished[0]["output"], ui::Json("/d/m.pdf"));
  EXPECT_TRUE(b.finished.empty());
  // Ended tasks hear nothing more, not even events meant for every task.
  event("/Task.OnProgress", ui::Json::object({{"progress", 90}}));
  // Both lists still hold just the one value from before their tasks ended.
  EXPECT_EQ(a.progress.size(), 1u);
  EXPECT_EQ(b.progress.size(), 1u);
}

// A start without a task id and a start marked as failed are treated alike, even when the failed
// reply includes an id. The caller gets -1 and one finished event with "_success" false, so it
// needs no separate path for refusals.
TEST_F(ProcessorTest, ARefusedTaskEndsAtOnceAsAFailure) {
  for (const char* refusal : {R"({})", R"({"_success": false, "_error": "busy", "taskId": 5})"}) {
    engine.answer("/Task.Start", ui::Json::parse(refusal));
    Seen seen;
    Task task("Compress", recordInto(seen));
    EXPECT_EQ(app.await(task.start(ui::Json::object())), -1) << refusal;
    EXPECT_FALSE(task.isRunning());
    ASSERT_EQ(seen.finished.size(), 1u);
    EXPECT_EQ(seen.finished[0]["_success"], ui::Json(false));
  }
  // An owner that lets the task go as soon as it hears the failure.
  std::unique_ptr<Task> owned;
  // The callback destroys the task while its start is still being worked off. start() must
  // therefore not touch the task after reporting the failure, and its future must still complete
  // with -1.
  owned = std::make_unique<Task>("Merge", Task::Callbacks{.finished = [&](const ui::Json&) { owned.reset(); }});
  EXPECT_EQ(app.await(owned->start(ui::Json::object())), -1);
  EXPECT_EQ(owned, nullptr);
  engine.answer("/Task.Start", ui::Json::object());
  EXPECT_FALSE(app.await(processor().extractEntries(ui::Json::array(), "/d/o.pdf")));
}

TEST_F(ProcessorTest, MergesEndTrueWhenFinishedFalseWhenCanceledOrFailed) {
  const ui::Json entries = ui::Json::parse(R"([{"url": "/d/a.pdf", "password": "", "indexes": [0]}])");
  struct Case {
    const char* name;
    ui::Json extra;
    bool result;
  } cases[] = {
      {"/Task.OnFinished", ui::Json::object(), true},
      {"/Task.OnCanceled", ui::Json::object(), false},
      {"/Task.OnFinished", ui::Json::object({{"_success", false}}), false},
  };
  for (Case& c : cases) {
    ui::Future<bool> merged = processor().extractEntries(entries, "/d/out.pdf");
    app.pump();
    const auto started = engine.requests("/Task.Start");
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back()["entries"], entries);
    EXPECT_EQ(started.back()["output"], ui::Json("/d/out.pdf"));
    // This event has no task id and so goes to every task. Progress alone must not complete the
    // merge.
    event("/Task.OnProgress", ui::Json::object({{"progress", 40}}));
    EXPECT_FALSE(merged.isCompleted());
    ui::Json ending = c.extra;
    // Ids begin at 41 and rise by one per start, so the n-th request belongs to task 40 + n: the
    // second case ends task 42.
    ending.set("taskId", engine.requests("/Task.Start").size() + 40);
    event(c.name, ending);
    EXPECT_EQ(app.await(merged), c.result) << c.name;
  }
}

// Closing the connection while a task runs must not leave its owner waiting. The task ends with a
// failure event although the engine sent none.
TEST_F(ProcessorTest, ClosingEndsRunningTasksAsFailures) {
  Seen seen;
  Task task("Split", recordInto(seen));
  app.await(task.start(ui::Json::object()));
  app.await(processor().close());
  ASSERT_EQ(seen.finished.size(), 1u);
  EXPECT_EQ(seen.finished[0]["_success"], ui::Json(false));
  EXPECT_FALSE(task.isRunning());
}

}  // namespace
}  // namespace vellora
