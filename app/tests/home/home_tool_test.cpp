/*
 * Puts a tool page under a theme and a navigator, with the host's panels and the engine answered
 * by handlers, and supplies the steps its tests are written in. The handlers are registered before
 * the processor and the page come up, and they look at the fixture's lists and maps when a request
 * arrives, so a test can change an answer between two steps. Starts draw their ids from
 * nextTaskId, and emitTask() plays the events that belong to them. Requests for panels and
 * revealed paths are recorded for the test to compare.
 */
#include "app/tests/home/home_tool_test.h"

#include <fstream>
#include <sstream>

#include "app/base/temp_path.h"
#include "app/controls/get_password_dialog.h"
#include "app/controls/my_button.h"
#include "app/pdf/processor.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_data.h"
#include "app/window/application_window.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/navigator.h"

namespace vellora::testing {

using namespace std::chrono_literals;

const ui::Key HomeToolTest::dialogCancel = ui::ValueKey(std::string("FinishedDialog.cancel"));
const ui::Key HomeToolTest::dialogSave = ui::ValueKey(std::string("FinishedDialog.save"));
const ui::Key HomeToolTest::dialogSaveAs = ui::ValueKey(std::string("FinishedDialog.saveAs"));
const ui::Key HomeToolTest::dialogError = ui::ValueKey(std::string("FinishedDialog.error"));

HomeToolTest::HomeToolTest(const std::string& name, ui::Key pageKey, std::function<ui::WidgetRef()> page)
    : EngineViewTest(name), _pageKey(std::move(pageKey)) {
  host->on("/OpenPanel.Open", [this](const ui::Json& request) {
    panelRequests.push_back(request);
    if (panels.empty()) return ui::Json::object();
    ui::Json items = ui::Json::array();
    for (const std::string& path : panels.front()) items.push_back(path);
    // Each opening uses up one entry. With none left the reply has no "items", which stands for a
    // cancelled panel.
    panels.erase(panels.begin());
    return ui::Json::object({{"items", std::move(items)}});
  });
  // Unlike the open panel's list, saveTo is not used up: it answers every save panel until the
  // test changes it.
  host->on("/SavePanel.Open", [this](const ui::Json& request) {
    panelRequests.push_back(request);
    if (!saveTo) return ui::Json::object();
    return ui::Json::object({{"items", ui::Json::array({ui::Json(*saveTo)})}});
  });
  host->on("/FileViewer.Open", [this](const ui::Json& request) {
    revealed.push_back(request["url"].stringOr(""));
    return ui::Json::object();
  });
  engine->answerWith("/GetProperties", [this](const ui::Json& request) {
    const std::string url = request["url"].stringOr("");
    // Checked with contains() first, so that passwords[url] below is reached for listed files
    // alone. On a plain file operator[] would insert an empty password, and the next request would
    // report that file as encrypted.
    const bool encrypted = passwords.contains(url);
    // An encrypted file tells its pages only to its password.
    const bool open = !encrypted || request["password"].stringOr("") == passwords[url];
    ui::Json data = ui::Json::object({{"encrypted", encrypted}});
    if (open && pages.contains(url)) data.set("pages", pages[url]);
    return ui::Json::object({{"data", std::move(data)}});
  });
  engine->answerWith("/VerifyPassword", [this](const ui::Json& request) {
    const auto it = passwords.find(request["url"].stringOr(""));
    if (it != passwords.end() && it->second == request["password"].stringOr("")) return ui::Json::object();
    return ui::Json::object({{"_success", false}, {"_error", "wrong password"}});
  });
  answerStarts();
  ui::unawaited(ensureGlobalDirectories());
  processor().init();
  pump();
  tester.pumpWidget(ui::make<Theme>(std::make_shared<const ThemeData>(MyThemeManager::light()),
                                    ui::make<ui::Navigator>(ui::NavigatorProps{
                                        .routes = {{"/", [page](ui::BuildContext&) { return page(); }}},
                                        .key = win().navigatorKey()})));
  pump();
}

void HomeToolTest::answerStarts() {
  // The id is taken before the count goes up: the first start gets 31 and leaves 32. Calling this
  // again replaces a fixed answer without restarting the count.
  engine->answerWith("/Task.Start", [this](const ui::Json&) { return ui::Json::object({{"taskId", nextTaskId++}}); });
}

std::vector<std::string> HomeToolTest::urls() {
  std::vector<std::string> out;
  for (const auto& item : page().items()) out.push_back(item->url);
  return out;
}

std::string HomeToolTest::file(const std::string& name, const std::string& content) {
  const std::string path = (directory / name).string();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << (content.empty() ? "%PDF-1.7 " + name : content);
  return path;
}

// The choice goes to the back of `panels`, so an entry left over from earlier would be answered
// first. Give one answer per encrypted file, in the order of the prompts; one too many fails the
// check below, which leaves this helper but not the calling test.
void HomeToolTest::add(std::vector<std::string> chosen, std::vector<std::optional<std::string>> answers,
                       std::optional<ui::Key> button) {
  panels.push_back(std::move(chosen));
  tester.tap(ui::find::byKey(button ? *button : HomeModeState::addKey));
  pump();
  for (const auto& answer : answers) {
    ASSERT_TRUE(tester.any(ui::find::byType<GetPasswordDialog>())) << "no password prompt";
    if (answer) {
      tester.enterText(ui::find::byKey(GetPasswordDialog::fieldKey), *answer);
      tester.sendKey(ui::LogicalKeyboardKey::enter);
    } else {
      tester.tap(ui::find::byKey(GetPasswordDialog::cancelKey));
    }
    pump(500ms);
  }
  pump(400ms);
}

void HomeToolTest::startRun() {
  tester.tap(ui::find::byKey(HomeModeState::startKey));
  pump();
}

bool HomeToolTest::startEnabled() { return enabled(HomeModeState::startKey); }

bool HomeToolTest::enabled(const ui::Key& key) { return tester.widget<MyButton>(ui::find::byKey(key)).enabled(); }

void HomeToolTest::emitTask(const std::string& name, ui::Json fields) {
  fields.set("_name", name);
  engine->emit(std::move(fields));
  pump();
}

ui::Json HomeToolTest::lastStart() {
  const auto started = engine->requests("/Task.Start");
  return started.empty() ? ui::Json() : started.back();
}

// Looks for the button that both forms of the dialog have; dialogSave is missing where the
// originals cannot be replaced.
bool HomeToolTest::dialogShown() { return tester.any(ui::find::byKey(dialogSaveAs)); }

void HomeToolTest::pumpDialog() {
  // Waits at most 20 times 100 ms, two seconds, and stops as soon as the dialog is gone.
  for (int i = 0; i < 20 && dialogShown(); ++i) pump(100ms);
}

// A file that does not exist reads as an empty string, the same as an empty one.
std::string HomeToolTest::contentOf(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> HomeToolTest::logLineWith(const std::string& secret) {
  for (const std::string& line : printed) {
    if (line.find(secret) != std::string::npos) return line;
  }
  return std::nullopt;
}

}  // namespace vellora::testing
