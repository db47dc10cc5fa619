// The module in a headless engine on a virtual clock, its window channel served by the fake host:
// start-up, the root view and what the module sends, as in the program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/tests/support/fake_host.h"
#include "app/tests/support/recording_crash_reporter.h"
#include "app/theme/theme_ex.h"
#include "toolkit/engine/app_binding.h"
#include "toolkit/engine/engine.h"
#include "toolkit/testing/finder.h"
#include "toolkit/tests/engine/support/fake_embedder_host.h"

namespace vellora::testing {

using namespace std::chrono_literals;

// The module in a headless engine, its window channel served by the fake host.
class ModuleTest : public ::testing::Test {
protected:
  // `platform` serves what the window's platform gives the engine (clipboard, cursor, frames); by
  // default a recording fake.
  explicit ModuleTest(ui::ModuleEntry entry, ui::testing::FakeEmbedderHost* platform = nullptr)
      : embedder(platform != nullptr ? *platform : ownEmbedder),
        engine(std::make_unique<ui::Engine>(embedder, ui::testing::testOptions("window", entry))),
        host(std::make_unique<FakeHost>(engine->messenger(), *embedder.loop)) {
    directory = std::filesystem::temp_directory_path() / ("vellora-module-" + std::to_string(getpid()) + "-" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    auto state = std::make_unique<AppState>();
    auto crashes = std::make_unique<RecordingCrashReporter>();
    reporter = crashes.get();
    state->setCrashReporter(std::move(crashes));
    state->logOutput = [this](std::string_view line) { printed.emplace_back(line); };
    state->platformTemporaryDirectory = directory;
    engine->instance().setData(std::move(state));
    host->on("/Window.VeskInit", [this](const ui::Json&) {
      return ui::Json::object({{"prefs", storedPrefs}, {"userName", "ann"}});
    });
  }
  ~ModuleTest() override {
    host.reset();
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  }

  void start() {
    engine->setMetrics({.width = 800, .height = 600, .devicePixelRatio = 1});
    engine->run();
    settle();
  }
  void pump() { ui::testing::pumpAll(embedder, {engine.get()}); }
  // Frames until nothing asks for one (animations end).
  void settle() {
    pump();
    for (int i = 0; i < 100 && engine->dispatcher().hasScheduledFrame(); ++i) {
      now += 16ms;
      engine->beginFrame(now);
      pump();
    }
  }

  AppState& state() { return engine->instance().data<AppState>(); }
  std::vector<ui::Element*> findAll(const ui::Finder& finder) {
    std::vector<ui::Element*> out;
    ui::AppBinding* app = engine->dispatcher().app();
    if (!app || !app->widgets().rootElement()) return out;
    std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
      if (finder.matches(e)) out.push_back(&e);
      e.visitChildren(walk);
    };
    walk(*app->widgets().rootElement());
    return out;
  }
  const ThemeData& shownTheme() {
    auto themes = findAll(ui::find::byType<Theme>());
    EXPECT_FALSE(themes.empty());
    return *static_cast<const Theme&>(themes.front()->widget()).data;
  }
  template <class F>
  void inModule(F f) {
    ui::EventLoop::Scope scope(engine->instance().loop());
    f();
  }

  std::filesystem::path directory;
  ui::testing::FakeEmbedderHost ownEmbedder;
  ui::testing::FakeEmbedderHost& embedder;
  std::unique_ptr<ui::Engine> engine;
  std::unique_ptr<FakeHost> host;
  RecordingCrashReporter* reporter = nullptr;
  std::vector<std::string> printed;
  ui::Json storedPrefs = ui::Json::object();
  ui::Duration now{0};
};

}  // namespace vellora::testing
