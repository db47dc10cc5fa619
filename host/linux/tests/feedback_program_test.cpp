// Feedback in the program on a private X server: Help ▸ Send Feedback opens the dialog over the
// open document; a message and an address typed and sent show the progress and then the thanks,
// and the feedback service (a loopback server of the test's own) receives the message, the
// context and a JPEG screenshot of the window; the thanks close by themselves. Screenshots of each
// step stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/support/loopback_http_server.h"
#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace gui {
namespace {

using testing::Eventually;
using testing::HostLabel;
using testing::ProgramRun;
using testing::ProgramWindow;
using testing::ShownNow;
using testing::ShownView;
using testing::ViewOfType;
using testing::ViewWithText;
using vellora::testing::LoopbackAnswer;
using vellora::testing::LoopbackHttpServer;
using vellora::testing::RecordedRequest;

std::string Screenshot(const std::string& name) { return std::string(ARENA_SCREENSHOT_DIR) + "/feedback_" + name + ".png"; }

// The data of the form part named `name`, none when the body has no such part.
std::optional<std::string> PartData(const std::string& body, const std::string& name) {
  const std::string header = "name=\"" + name + "\"";
  const std::size_t at = body.find(header);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = body.find("\r\n\r\n", at);
  const std::size_t end = body.find("\r\n--", start);
  if (start == std::string::npos || end == std::string::npos) return std::nullopt;
  return body.substr(start + 4, end - start - 4);
}

class FeedbackProgramTest : public testing::ProgramFixture {
protected:
  FeedbackProgramTest() : ProgramFixture("feedback") {}

  // The dialog's text fields: the message on top, then the address and the name side by side.
  std::vector<ShownView> Fields(const ProgramRun& run, const ShownView& dialog) {
    std::vector<ShownView> fields;
    if (const auto answer = run.Views()) {
      for (const ShownView& view : testing::ShownViews(*answer))
        if (testing::ViewInside(dialog, ViewOfType("EditableTextWidget"))(view)) fields.push_back(view);
    }
    std::sort(fields.begin(), fields.end(),
              [](const ShownView& a, const ShownView& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return fields;
  }
  // Clicks the field and types `text` into it, each key waited for.
  void TypeInto(ProgramRun& run, const ShownView& field, const std::string& text) {
    testing::ClickAt(dpy, field.centerX(), field.centerY());
    ASSERT_TRUE(run.WaitForTextInput(0, false)) << run.Log();
    const testing::ViewMatch same = [field](const ShownView& view) {
      return view.type == field.type && view.x == field.x && view.y == field.y;
    };
    std::string shown;
    ASSERT_TRUE(run.TypeAndConfirm(dpy, same, text, testing::kProgramDeadline, &shown))
        << "the field shows \"" << shown << "\"\n" << run.Log();
  }
};

TEST_F(FeedbackProgramTest, TheFeedbackCommandSendsTheMessageTheContextAndAScreenshot) {
  // The service holds its answer until the test has seen the progress.
  std::mutex gate;
  LoopbackHttpServer server([&](const RecordedRequest&) {
    std::lock_guard<std::mutex> wait(gate);
    return LoopbackAnswer{200, R"({"id":"fb-1"})"};
  });
  std::unique_lock<std::mutex> held(gate);
  environment["VELLORA_FEEDBACK_URL"] = server.url("/api/feedback");

  ProgramRun run(VELLORA_PROGRAM, {SAMPLE_PDF}, environment, (home / "feedback.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  std::optional<ProgramWindow> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  ASSERT_TRUE(run.WaitForLog("[menu] menu bar with 8 menus of the module")) << run.Log();

  ASSERT_TRUE(run.ClickView(dpy, HostLabel("Help"))) << "no Help menu in the menu bar\n" << run.Log();
  ASSERT_TRUE(run.ClickView(dpy, HostLabel("Send Feedback"))) << "no Send Feedback in the Help menu\n" << run.Log();
  const std::optional<ShownView> dialog = run.WaitForView(ViewOfType("FeedbackDialog"));
  ASSERT_TRUE(dialog) << "the feedback dialog did not open\n" << run.Log();
  std::vector<ShownView> fields;
  ASSERT_TRUE(Eventually([&] { return (fields = Fields(run, *dialog)).size() == 3; })) << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("open"));

  ASSERT_NO_FATAL_FAILURE(TypeInto(run, fields[0], "Blank after zoom"));
  ASSERT_NO_FATAL_FAILURE(TypeInto(run, fields[1], "an@ex.org"));
  ASSERT_TRUE(run.ClickView(dpy, testing::ViewInside(*dialog, ViewWithText("Send")))) << run.Log();
  ASSERT_TRUE(run.WaitForView(ViewOfType("LinearProgressIndicator"))) << "no progress while sending\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("sending"));
  held.unlock();
  // The thanks close by themselves after 5 seconds: one answer that shows them is enough.
  ASSERT_TRUE(Eventually([&] {
    if (!ShownNow(run, ViewWithText("Thank you — we got it"))) return false;
    testing::SaveWindowPng(dpy, *window, Screenshot("sent"));
    return true;
  })) << "no thanks after sending\n" << run.Log();

  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  const std::string& body = requests[0].body;
  EXPECT_EQ(PartData(body, "message"), "Blank after zoom");
  EXPECT_EQ(PartData(body, "email"), "an@ex.org");
  const std::optional<std::string> context = PartData(body, "context");
  ASSERT_TRUE(context);
  const nlohmann::json values = nlohmann::json::parse(*context, nullptr, false);
  ASSERT_TRUE(values.is_object()) << *context;
  EXPECT_EQ(values["os"]["name"], "linux");
  EXPECT_EQ(values["document"]["name"], "sample.pdf");
  EXPECT_EQ(values["document"]["loadPhase"], "success");
  const std::optional<std::string> screenshot = PartData(body, "screenshot");
  ASSERT_TRUE(screenshot);
  ASSERT_GT(screenshot->size(), 1000u);
  EXPECT_EQ(screenshot->substr(0, 3), "\xFF\xD8\xFF") << "the screenshot is no JPEG";

  // The thanks close by themselves; the program goes on with its document.
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("FeedbackDialog"))) << "the dialog stays\n" << run.Log();
  EXPECT_TRUE(run.running()) << run.Log();
}

}  // namespace
}  // namespace gui
