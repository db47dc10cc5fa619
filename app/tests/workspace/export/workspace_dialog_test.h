// A document tab on the scripted engine, loaded, with an empty page under a navigator for its
// dialogs to open over.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"

namespace vellora::testing {

class WorkspaceDialogTest : public EngineViewTest {
protected:
  explicit WorkspaceDialogTest(const std::string& name) : EngineViewTest(name) {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    system().setup(ui::Json::object(), win().channel());
  }
  ~WorkspaceDialogTest() override {
    unmount();
    pump();
    workspace.reset();
  }

  // The tab on `path`, not loaded, with the navigator shown.
  void make(const std::string& path = "/docs/Report.pdf") {
    workspace = Workspace::withURL(path, std::nullopt, collaborators);
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [this](ui::BuildContext& context) {
                      page = &context;
                      return ui::SizedBox({});
                    }}},
        .key = navKey}));
    pump();
  }
  // The tab on `path`, loaded with these page rectangles.
  void openWith(const std::vector<Rect>& pages, const std::string& path = "/docs/Report.pdf") {
    make(path);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(pages), engine->last());
    pump();
    ASSERT_TRUE(workspace->editor().success());
  }
  void settle() {
    pump();
    tester.pump(std::chrono::milliseconds(400));
    pump();
  }
  // Runs both loops until `done`, while worker threads work; fails after a generous deadline.
  template <class Done>
  bool waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pump();
      tester.pump(std::chrono::milliseconds(50));
      std::this_thread::yield();
    }
    return true;
  }
  ui::NavigatorState& nav() { return *navKey.currentState<ui::NavigatorState>(); }
  std::string topRoute() { return nav().history().back()->settings().name; }

  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
  ui::BuildContext* page = nullptr;
  ui::GlobalKey navKey;
};

}  // namespace vellora::testing
