// A window started against the fake host with real document tabs on the scripted engine, and the
// application view showing the top band over the tab contents.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/actions/application_actions.h"
#include "app/base/temp_path.h"
#include "app/l10n/locale_resolution.h"
#include "app/main/app_view.h"
#include "app/main/application_widget.h"
#include "app/tabs/window_scope.h"
#include "app/tabs/tab_contents.h"
#include "app/tabs/tab_model.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/theme/my_theme_manager.h"
#include "app/top_band/top_band.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/navigator.h"

namespace vellora::testing {

// Puts a window with its tab model and top band on a test surface, driven by scripted host
// replies. A derived test fills `savedTabs`, `storedPrefs` and `documentHooks` first, because
// `start` makes the window read them: the start-up request returns the first two, and the tab
// model is built with the hooks. `start` also sets `tabs`, which the tab helpers need. After an
// action a test calls `settle`, then compares what the widgets, the tab model or the host's
// recorded requests show.
class TopBandTest : public EngineViewTest {
protected:
  TopBandTest() : EngineViewTest("top-band-test") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    // The reply is put together when the request arrives, not here, so preferences and tabs a test
    // assigns after construction still reach the window.
    host->on("/Window.VeskInit", [this](const ui::Json&) {
      return ui::Json::object({{"prefs", storedPrefs}, {"tabs", savedTabs}, {"appVersion", "1.2.3"}});
    });
    host->on("/History.Load", [](const ui::Json&) { return ui::Json::object({{"items", ui::Json::array()}}); });
    WindowCollaborators collaborators;
    collaborators.createTabModel = [this](TabModelCallbacks callbacks, const ui::Json& tabStates) {
      // Works on a copy of the test's hooks. `hasRootContext` is replaced on that copy, so a value
      // the test gave for it has no effect.
      WorkspaceCollaborators documents = documentHooks;
      documents.hasRootContext = [] { return true; };
      auto model = std::make_unique<TabModel>(
          TabModel::Options{.callbacks = std::move(callbacks), .documents = Workspace::factory(documents)}, tabStates);
      // A borrowed pointer, taken before the model's ownership goes to the caller with the return.
      // It must not be used once that owner lets the model go.
      tabs = model.get();
      return model;
    };
    appState().setWindowCollaborators(std::move(collaborators));
  }
  // The widgets go first, while this class's members, which the host and window callbacks reach
  // through `this`, still exist.
  ~TopBandTest() override { unmount(); }
  void TearDown() override {
    // The module's log tells what went wrong inside the views.
    if (HasFailure()) {
      for (const std::string& line : printed) std::cerr << line << "\n";
    }
  }

  // Starts the window with `savedTabs` and shows the band over the tab contents.
  void start(ui::Size size = {1000, 700}) {
    // The size is set before the first layout. A failed ASSERT below leaves just this method, so
    // the calling test carries on.
    tester.setSurfaceSize(size);
    ui::unawaited(ensureGlobalDirectories());
    ui::Future<void> init = win().init();
    pump();
    ASSERT_TRUE(init.isCompleted());
    ASSERT_NE(tabs, nullptr);
    tracer().start();
    tester.pumpWidget(ui::make<AppView>(AppViewProps{
        .navigatorKey = win().navigatorKey(),
        .theme = std::make_shared<const ThemeData>(MyThemeManager::light()),
        .darkTheme = std::make_shared<const ThemeData>(MyThemeManager::dark()),
        .themeMode = ThemeMode::light,
        .localeResolution = resolveAppLocale,
        .supportedLocales = applicationSupportedLocales(),
        .actions = applicationActionManager().actions(),
        .home = [](ui::BuildContext&) {
          // The band keeps its own height and the contents take what is left, so `bandHeight`
          // measures the band and not the window.
          return WindowScope(win(), ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                .children = {ui::make<TopBandWidget>(),
                                                             ui::Expanded({.child = ui::make<TabContentsContainer>()})}}));
        }}));
    settle();
  }
  // Runs the frames and timers of a second: every animation and delayed step reaches its end.
  void settle() {
    // 63 frames of 16 ms make 1008 ms, just over the second. An animation longer than that would
    // be caught midway.
    for (int i = 0; i < 63; ++i) pumpFrame(std::chrono::milliseconds(16));
    pump();
  }
  // Queued loop work runs before the frame is built, so its results are part of that frame. The
  // inner block closes the loop's scope before the tester pumps.
  void pumpFrame(ui::Duration step) {
    {
      ui::EventLoop::Scope scope(host->loop());
      host->loop().runUntilIdle();
    }
    tester.pump(step);
  }
  // The selected document's editor opens with three pages.
  void openSelectedDocument() {
    // Until the page sizes are emitted the document counts as loading and its controls stay
    // disabled. A document tab must be selected when this is called.
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(3)));
    settle();
    ASSERT_TRUE(selectedWorkspace() && selectedWorkspace()->editorSucceeded());
  }
  // Null when nothing is selected or the selected tab is not a `Workspace`.
  std::shared_ptr<Workspace> selectedWorkspace() { return std::dynamic_pointer_cast<Workspace>(tabs->selectedOrNull()); }
  double bandHeight() { return tester.getSize(ui::find::byType<TopBandWidget>()).height; }
  // Reads the saved state, not the widgets, so it covers tabs scrolled out of view too. An entry
  // without a url gives its type, and one without either gives an empty string.
  std::vector<std::string> tabUrls() {
    std::vector<std::string> out;
    const ui::Json saved = tabs->save();
    for (const ui::Json& entry : saved.asArray()) out.push_back(entry["url"].stringOr(entry["type"].stringOr("")));
    return out;
  }
  // Gives "/" when no dialog or menu lies over the window's first page, and an empty string when
  // the history is empty.
  std::string topRouteName() {
    const auto& history = win().navigator().history();
    return history.empty() ? "" : history.back()->settings().name;
  }
  bool shows(const std::string& text) { return tester.any(ui::find::text(text)); }
  // `selected` counts from zero: with two urls and the default, the first entry is marked true and
  // the second false. An index past the end marks none.
  static ui::Json documents(std::initializer_list<const char*> urls, std::size_t selected = 0) {
    ui::Json list = ui::Json::array();
    std::size_t index = 0;
    for (const char* url : urls) {
      list.push_back(ui::Json::object({{"type", "workspace"}, {"url", url}, {"selected", index++ == selected}}));
    }
    return list;
  }

  // Hooks of the document tabs the window makes (set before `start`).
  WorkspaceCollaborators documentHooks;
  ui::Json storedPrefs = ui::Json::object();
  ui::Json savedTabs = ui::Json::array();
  // Null until the window makes its model in `start`.
  TabModel* tabs = nullptr;
};

}  // namespace vellora::testing
