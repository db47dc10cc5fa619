// Module tests on the real engine stand-in: the engine started on its own main context, a fake host
// relaying its connections, a widget tester's instance for the module, and one pump that runs the
// engine's callbacks, the host's loop and the module's frames until a condition holds.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <orvane.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/document_input_layer.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/document_session_layer.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/prefs/prefs.h"
#include "app/tests/pdf/support/engine_relay.h"
#include "app/tests/pdf/support/json_print.h"
#include "app/tests/pdf/support/tester_app_state.h"
#include "app/window/application_window.h"
#include "pdf_factory.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"

namespace vellora::testing {

class EngineTest : public ::testing::Test {
protected:
  EngineTest() {
    ORVANE_StartOnContext("", nullptr, nullptr, context);
    ORVANE_SetTesting(1);
    crashReports = &installAppState(tester, printed, dir.root());
    host = std::make_unique<FakeHost>(tester.loop());
    appState().messenger = &host->moduleMessenger();
    appState().setWindowCollaborators({});
    host->on("/File.IsWritableFile", [](const ui::Json&) { return ui::Json::object({{"writable", true}}); });
    relay = std::make_unique<EngineRelay>(*host, textures);
    prefs().init("tester", ui::Json::object());
  }

  ~EngineTest() override {
    tester.pumpWidget(ui::SizedBox({}));
    engineDown = false;
    ORVANE_Shutdown([] { engineDown = true; });
    EXPECT_TRUE(pumpUntil([] { return engineDown; }));
    editor.reset();
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
  }

  // Runs the engine's callbacks, the host's loop and the module's frames until `done`.
  template <class Done>
  bool pumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    GSource* tick = g_timeout_source_new(5);
    g_source_set_callback(tick, keepTicking, nullptr, nullptr);
    g_source_attach(tick, context);
    bool reached = false;
    while (!(reached = done()) && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(context, TRUE);
      {
        ui::EventLoop::Scope scope(host->loop());
        host->loop().runUntilIdle();
      }
      tester.pump();
    }
    g_source_destroy(tick);
    g_source_unref(tick);
    return reached;
  }
  // As pumpUntil, but never waiting on the engine's context: for timings, at the cost of a busy loop.
  template <class Done>
  bool spinUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      g_main_context_iteration(context, FALSE);
      {
        ui::EventLoop::Scope scope(host->loop());
        host->loop().runUntilIdle();
      }
      tester.pump();
    }
    return true;
  }
  // Waits for the future and hands over its value.
  template <class T>
  T awaitEngine(ui::Future<T> future) {
    EXPECT_TRUE(pumpUntil([&] { return future.isCompleted(); }));
    return future.get();
  }

  Editor& open(const std::string& path, const std::string& password = "", ElementRegistry elements = {}) {
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI(path, password)),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr), EditorCollaborators{},
                                      std::move(elements));
    ui::unawaited(editor->load({}));
    return *editor;
  }
  // Opens, waits for the load to succeed and shows the document.
  Editor& openAndShow(const std::string& path) {
    Editor& e = open(path);
    EXPECT_TRUE(pumpUntil([&] { return e.loaded(); }));
    EXPECT_TRUE(e.success()) << e.failureText();
    show(e);
    return e;
  }
  ui::Future<void> closeEditor() { return editor->close(); }

  // The latest "/Frame" metrics the engine sent after `count` frames of the first connection.
  bool framesBeyond(int count) const { return !relay->links.empty() && relay->links[0]->frames > count; }
  int frames() const { return relay->links.empty() ? 0 : relay->links[0]->frames; }

  void show(Editor& e) {
    tester.pumpWidget(ui::make<DocumentScrollView>(DocumentScrollView::Props{.editor = &e, .textures = &textures}));
  }
  // Shows the document view with its input layers, as the arena does, and waits for the first frame.
  void showWithInput(Editor& e) {
    tester.pumpWidget(ui::make<DocumentScrollView>(DocumentScrollView::Props{
        .editor = &e,
        .layers = {ui::make<DocumentInputLayer>(DocumentInputLayer::Props{.editor = &e}),
                   ui::make<DocumentSessionLayer>(DocumentSessionLayer::Props{.editor = &e})},
        .textures = &textures}));
    EXPECT_TRUE(pumpUntil([&] { return e.viewport() && e.viewport()->didReceiveFirstFrame(); }));
  }
  // Opens with the program's element kinds, shows the document view with its input layers and
  // waits for the first page's annotations.
  Editor& openWithKinds(const std::string& path) {
    Editor& e = open(path, "", elementKinds());
    EXPECT_TRUE(pumpUntil([&] { return e.loaded(); }));
    EXPECT_TRUE(e.success()) << e.failureText();
    showWithInput(e);
    PDFPage& first = *e.getPageAtIndex(0);
    EXPECT_TRUE(pumpUntil([&] { return first.annotationBucket->loaded(); }));
    return e;
  }
  // A page point of the first page, given in PDF points from its paper's top-left corner.
  static Offset pagePoint(Offset points) { return {5 + points.dx * 4 / 3, 3 + points.dy * 4 / 3}; }
  // The window point of that page point.
  Offset global(Editor& e, Offset points) { return e.viewport()->pageToGlobal(pagePoint(points), *e.getPageAtIndex(0)); }
  void noCrashReports() {
    for (const auto& event : crashReports->events) ADD_FAILURE() << event.message;
  }
  // Saves the document to `name` in the test's folder, closes it and takes its view away; the
  // copy's path.
  std::string saveCopyAndClose(Editor& e, const std::string& name) {
    const std::string copy = dir.path(name);
    auto saving = e.save(copy);
    EXPECT_TRUE(pumpUntil([&] { return saving.isCompleted(); }));
    EXPECT_TRUE(saving.isCompleted() && saving.get()) << "the copy was not saved";
    auto closing = e.close();
    EXPECT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));
    tester.pumpWidget(ui::SizedBox({}));
    return copy;
  }

  orvane::testing::TempDir dir;
  GMainContext* context = g_main_context_new();
  std::unique_ptr<FakeHost> host;  // outlives the instance, as the host's channels do
  ui::WidgetTester tester{{.size = {800, 600}}};
  ui::TextureRegistry textures{tester.loop()};
  std::unique_ptr<EngineRelay> relay;
  RecordingCrashReporter* crashReports = nullptr;
  std::vector<std::string> printed;
  std::unique_ptr<Editor> editor;

private:
  static gboolean keepTicking(gpointer) { return G_SOURCE_CONTINUE; }
  static inline bool engineDown = false;
};

}  // namespace vellora::testing
