/*
 * Drives the process through start, opening of files and a two-step shutdown, with all state held
 * in the one Application that g_current points to. The Application must exist before any of these
 * functions runs. Shutdown is asynchronous: TerminateApplication begins it, and the engine's
 * callback records the end and calls Terminate.
 */
#include "host/gui/application.h"

#include "host/gui/facts.h"
#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/gui/thumb_service.h"
#include "host/gui/window.h"

namespace gui {

namespace {

Application* g_current = nullptr;

}  // namespace

Application::Application(const std::filesystem::path& config_directory) : _config(config_directory) {
  GUI_CHECK(g_current == nullptr);
  g_current = this;
}

// The pointer is cleared before the members are destroyed, so code that their destructors run must
// not call Get().
Application::~Application() { g_current = nullptr; }

Application& Application::Get() {
  if (g_current == nullptr) Fatal("no application is running");
  return *g_current;
}

void StartApplication() {
  Application& app = Application::Get();
  GUI_CHECK(!app._started);
  EngineStart(GetICUDataFilePath());
  ThumbService::Start();
  app._windows.Start(app._pendingURLs);
  app._pendingURLs.clear();
  app._started = true;
}

void OpenURLs(const std::vector<std::string>& urls) {
  Application& app = Application::Get();
  if (!app._started) {
    app._pendingURLs.insert(app._pendingURLs.end(), urls.begin(), urls.end());
    return;
  }
  if (Window* window = app._windows.topmost(); window != nullptr) window->OpenURLs(urls);
}

bool CanTerminateApplicationNow() {
  Application& app = Application::Get();
  // Once shutdown has begun the windows are no longer asked; the answer stays false until the
  // engine has finished.
  if (app._terminating) return app._engineShutdownFinished;
  return app._windows.ShouldTerminate();
}

void TerminateApplication() {
  Application& app = Application::Get();
  GUI_CHECK(!app._terminating);
  app._terminating = true;
  ThumbService::Shutdown();
  EngineShutdown(&OnShutdownCompleted);
}

void OnShutdownCompleted() {
  Application::Get()._engineShutdownFinished = true;
  Terminate();
}

}  // namespace gui
