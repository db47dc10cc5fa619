// The review prompt's policy and its stored state, with the prompter forced on as in a build that
// has a store; and a build without one that never touches the storage.
#include "app/review_prompt/review_prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/system/system.h"
#include "app/tests/support/app_test.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;

// A fixed moment in whole seconds, so ages come out the same on each run and the value survives
// being written as text and read back.
const ReviewClock::time_point kNow = ReviewClock::from_time_t(1'800'000'000);

// A state that passes every rule.
ReviewPromptState seasoned() {
  // The values sit exactly on their limits: 7 days, 5 sessions, 10 documents, 3 sessions since the
  // upgrade. A case can therefore break one rule by a single step. There is no earlier request or
  // feedback.
  ReviewPromptState state;
  state.installedAt = kNow - Days(7);
  state.sessions = 5;
  state.documentsOpened = 10;
  state.lastSeenVersion = "2.0";
  state.sessionsSinceUpgrade = 3;
  return state;
}

TEST(ReviewPromptPolicy, EachRuleWithItsBoundary) {
  struct Case {
    std::string name;
    std::function<void(ReviewPromptState&)> change;
    bool failed;
    std::optional<std::string> reason;
  };
  // Ages are cut to whole days, so 6 days and 23 hours reads as 6. The fresh state breaks several
  // rules and reports only the install date, which shows that this one is tested first. A request
  // on the same version is refused even after 400 days; on another version 120 days are enough.
  const Case cases[] = {
      {"fresh", [](ReviewPromptState& s) { s = {}; }, false, "no install date"},
      {"installed today", [](ReviewPromptState& s) { s.installedAt = kNow; }, false, "installed 0 days ago"},
      {"6 days 23 hours", [](ReviewPromptState& s) { s.installedAt = kNow - Days(7) + 1h; }, false, "installed 6 days ago"},
      {"4 sessions", [](ReviewPromptState& s) { s.sessions = 4; }, false, "only 4 sessions"},
      {"9 documents", [](ReviewPromptState& s) { s.documentsOpened = 9; }, false, "only 9 documents opened"},
      {"2 sessions on it", [](ReviewPromptState& s) { s.sessionsSinceUpgrade = 2; }, false,
       "just upgraded (2 sessions on 2.0)"},
      {"a failure", [](ReviewPromptState&) {}, true, "this session had a failure"},
      {"feedback 29 days ago", [](ReviewPromptState& s) { s.lastFeedbackAt = kNow - Days(29); }, false,
       "sent feedback 29 days ago"},
      {"feedback 30 days ago", [](ReviewPromptState& s) { s.lastFeedbackAt = kNow - Days(30); }, false, std::nullopt},
      {"asked on this version", [](ReviewPromptState& s) {
         s.lastRequestedAt = kNow - Days(400);
         s.lastRequestedVersion = "2.0";
       }, false, "already asked on 2.0"},
      {"asked 119 days ago", [](ReviewPromptState& s) {
         s.lastRequestedAt = kNow - Days(119);
         s.lastRequestedVersion = "1.9";
       }, false, "asked 119 days ago"},
      {"asked 120 days ago", [](ReviewPromptState& s) {
         s.lastRequestedAt = kNow - Days(120);
         s.lastRequestedVersion = "1.9";
       }, false, std::nullopt},
      {"never asked", [](ReviewPromptState&) {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    ReviewPromptState state = seasoned();
    c.change(state);
    // nullopt is the permission to ask; otherwise the text names the rule that refused.
    EXPECT_EQ(ReviewPromptPolicy::reject(state, kNow, c.failed, "2.0"), c.reason) << c.name;
  }
}

TEST(ReviewPromptState, ReadingIsTolerantAndWritingGivesEveryKey) {
  // Values of the wrong kind count as unset: a date that cannot be read, an empty version, a
  // number for a version, a string for a count. 4.7 is cut to 4 and -2 is raised to 0.
  const ReviewPromptState state = ReviewPromptState::fromJson(ui::Json::object({
      {"installedAt", "yesterday"},
      {"sessions", 4.7},
      {"documentsOpened", -2},
      {"lastSeenVersion", ""},
      {"sessionsSinceUpgrade", "3"},
      {"lastRequestedAt", reviewDateText(kNow)},
      {"lastRequestedVersion", 2},
  }));
  EXPECT_FALSE(state.installedAt);
  EXPECT_EQ(state.sessions, 4);
  EXPECT_EQ(state.documentsOpened, 0);
  EXPECT_FALSE(state.lastSeenVersion);
  EXPECT_EQ(state.sessionsSinceUpgrade, 0);
  EXPECT_EQ(state.lastRequestedAt, kNow);
  EXPECT_FALSE(state.lastRequestedVersion);
  const ui::Json written = state.toJson();
  // Unset values are written as null instead of being left out, so the number of keys stays at
  // eight.
  EXPECT_EQ(written.size(), 8u);
  EXPECT_TRUE(written["installedAt"].isNull());
  EXPECT_EQ(written["lastRequestedAt"], ui::Json(reviewDateText(kNow)));
}

class ReviewPrompterTest : public testing::AppTest {
protected:
  ReviewPrompterTest() {
    app.host();  // the window's channel goes to it
    app.state().setWindowCollaborators({});
    // Reported as not sandboxed, the program counts as having no store. started() overrides that,
    // and the last test relies on it.
    system().setup(ui::Json::object({{"isNonSandboxed", true}, {"appVersion", "2.0"}}), win().channel());
    app.pump();
  }
  // The prompter of a build with a store, its session started on `stored`.
  ReviewPrompter& started(ui::Json stored) {
    // The stored state must be in the config before startSession(), which loads it and counts the
    // new session.
    app.host().config["reviewPrompt"] = std::move(stored);
    ReviewPrompter& prompter = reviewPrompter();
    prompter.supportedOverride = true;
    // Both functions read the fixture's members when called, so a test can change busy after the
    // session has begun.
    prompter.clock = [this] { return now; };
    prompter.busy = [this] { return busy; };
    prompter.startSession();
    app.pump();
    return prompter;
  }
  // Three seconds on.
  void waitRequest() {
    app.loop().advance(ReviewPrompter::kRequestDelay);
    app.pump();
  }
  std::size_t requests() { return app.host().requestsNamed("/RequestReview").size(); }
  ui::Json stored() { return app.host().config["reviewPrompt"]; }
  // Stored values that pass every rule once this session is counted.
  ui::Json seasonedValues() {
    ui::Json values = seasoned().toJson();
    // One below the limit, because startSession() adds one: 2 becomes 3. With 3 stored, the count
    // would no longer sit on the limit.
    values.set("sessionsSinceUpgrade", 2);
    return values;
  }

  ReviewClock::time_point now = kNow;
  bool busy = false;
};

TEST_F(ReviewPrompterTest, ASeasonedUserIsAskedOnceThreeSecondsAfterASave) {
  ReviewPrompter& prompter = started(seasonedValues());
  // The state starts with 5 sessions, and the start of this one makes 6.
  EXPECT_EQ(stored()["sessions"], ui::Json(6));
  EXPECT_EQ(stored()["sessionsSinceUpgrade"], ui::Json(3));
  prompter.taskSucceeded("save");
  // One millisecond short of the delay nothing may have been requested; the next millisecond
  // brings the request.
  app.loop().advance(2999ms);
  app.pump();
  EXPECT_EQ(requests(), 0u);
  app.loop().advance(1ms);
  app.pump();
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(stored()["lastRequestedVersion"], ui::Json("2.0"));
  EXPECT_EQ(stored()["lastRequestedAt"], ui::Json(reviewDateText(kNow)));
  prompter.taskSucceeded("save");
  waitRequest();
  EXPECT_EQ(requests(), 1u);  // once per session
}

TEST_F(ReviewPrompterTest, ABusyDocumentPutsTheRequestOff) {
  ReviewPrompter& prompter = started(seasonedValues());
  // Busy is looked at when the delay has run out. A request held back this way does not use up the
  // session's one chance.
  busy = true;
  prompter.taskSucceeded("save");
  waitRequest();
  EXPECT_EQ(requests(), 0u);
  busy = false;
  prompter.taskSucceeded("tool");  // a later success may still ask
  waitRequest();
  EXPECT_EQ(requests(), 1u);
}

TEST_F(ReviewPrompterTest, AFailureInTheSessionMeansNoRequest) {
  ReviewPrompter& prompter = started(seasonedValues());
  // The stored state passes every rule, so this failure is the only thing that can stop the
  // request.
  prompter.sessionFailed("load");
  prompter.taskSucceeded("save");
  waitRequest();
  EXPECT_EQ(requests(), 0u);
}

TEST_F(ReviewPrompterTest, ANewVersionNeedsThreeSessionsOnIt) {
  ui::Json values = seasonedValues();
  values.set("lastSeenVersion", "1.9");
  // The high count belongs to the old version. Seeing 2.0 for the first time starts it over, and
  // this session makes it 1, below the 3 needed.
  values.set("sessionsSinceUpgrade", 40);
  ReviewPrompter& prompter = started(values);
  EXPECT_EQ(stored()["lastSeenVersion"], ui::Json("2.0"));
  EXPECT_EQ(stored()["sessionsSinceUpgrade"], ui::Json(1));
  prompter.taskSucceeded("save");
  waitRequest();
  EXPECT_EQ(requests(), 0u);
  // Documents and feedback are recorded even though asking is ruled out for now: 10 documents
  // become 11.
  prompter.documentOpened();
  prompter.feedbackOpened();
  app.pump();
  EXPECT_EQ(stored()["documentsOpened"], ui::Json(11));
  EXPECT_EQ(stored()["lastFeedbackAt"], ui::Json(reviewDateText(kNow)));
}

TEST_F(ReviewPrompterTest, ABuildWithoutAStoreNeverTouchesTheStorage) {
  // These values would allow a request, so only the missing store can explain that none is made.
  app.host().config["reviewPrompt"] = seasonedValues();
  ReviewPrompter& prompter = reviewPrompter();
  EXPECT_FALSE(prompter.supported());  // the host reports the program as not sandboxed
  prompter.startSession();
  prompter.documentOpened();
  prompter.feedbackOpened();
  app.pump();
  prompter.sessionFailed("save");
  prompter.taskSucceeded("save");
  // Well past the delay, so a request that had been scheduled would have shown up.
  app.loop().advance(10s);
  app.pump();
  prompter.openWriteReviewPage();
  // Neither a read nor a write of the config may appear, although each of the prompter's events
  // was reported above.
  EXPECT_TRUE(app.host().requestsNamed("/Config.Load").empty());
  EXPECT_TRUE(app.host().requestsNamed("/Config.Update").empty());
  EXPECT_EQ(requests(), 0u);
  EXPECT_THAT(app.printed, ::testing::Contains(::testing::HasSubstr("[review] no App Store id for ")));
}

}  // namespace
}  // namespace vellora
