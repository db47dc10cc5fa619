// A module instance with a window, the scripted engine behind its host and an editor on a file,
// for tests of the session, the document and the viewport.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/prefs/prefs.h"
#include "app/tests/pdf/support/fake_engine.h"
#include "app/tests/support/app_test.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"

namespace vellora::testing {

class EditorTest : public AppTest {
protected:
  EditorTest() : engine(app.host()) {
    app.state().setWindowCollaborators({});
    prefs().init("tester", ui::Json::object());
    win();  // opens the window channel the tracer stores through
    tracer().start();
    app.pump();
    _tracedBefore = app.crashes().breadcrumbs().size();
    app.host().on("/File.IsWritableFile", [this](const ui::Json&) { return ui::Json::object({{"writable", writable}}); });
  }
  ~EditorTest() override {
    // Editors end before the instance, as their workspace would.
    editors.clear();
  }

  Editor& makeEditor(const std::string& path = "/docs/report.pdf", const std::string& password = "") {
    editors.push_back(std::make_unique<Editor>(DocumentInitialParams::file(URI(path, password)),
                                               std::make_shared<UndoManager>(nullptr, nullptr, nullptr), hooks,
                                               elements));
    return *editors.back();
  }
  // Loads and waits for the connection.
  void load(Editor& editor, ViewportState state = {}) {
    app.await(editor.load(state));
    app.pump();
  }
  void emit(ui::Json event) {
    engine.emit(std::move(event));
    app.pump();
  }
  // A loaded editor over these pages, its view sized.
  Editor& loaded(const std::vector<Rect>& pages, ViewportState state = {}, Size view = {800, 600}) {
    Editor& editor = makeEditor();
    load(editor, state);
    emit(FakeEngine::dimensions(pages));
    if (editor.viewport()) editor.viewport()->resize(view, 1);
    app.pump();
    return editor;
  }
  // A frame of the engine for the viewport's current view.
  void frame(Editor& editor) {
    PDFViewport& v = *editor.viewport();
    const Offset space = v.spaceOnTopLeft();
    emit(ui::Json::object({{"_name", "/Frame"},
                           {"pixelRatio", 1},
                           {"zoom", v.zoom()},
                           {"x", v.position().dx - space.dx},
                           {"y", v.position().dy - space.dy},
                           {"extra", ui::Json::object({{"spaceLeft", space.dx}, {"spaceTop", space.dy}})}}));
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> lines;
    for (const auto& line : app.printed)
      if (line.find("[WARN]") != std::string::npos || line.find("[editor]") != std::string::npos) lines.push_back(line);
    return lines;
  }
  // The usage events traced since the start, without the session's own.
  std::vector<std::string> traced() {
    std::vector<std::string> events;
    const auto& crumbs = app.crashes().breadcrumbs();
    for (std::size_t i = _tracedBefore; i < crumbs.size(); ++i) events.push_back(crumbs[i].message);
    return events;
  }
  // The tracer's list of files that opened ("Successful Files") or failed ("Failed Files").
  ui::Json tracedFiles(const std::string& list) const { return tracer().customContexts()[list]; }
  bool printedContains(const std::string& text) const {
    for (const auto& line : app.printed)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  FakeEngine engine;
  EditorCollaborators hooks;
  ElementRegistry elements;
  bool writable = true;
  std::vector<std::unique_ptr<Editor>> editors;

private:
  std::size_t _tracedBefore = 0;
};

}  // namespace vellora::testing
