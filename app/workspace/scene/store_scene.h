// The scene player: plays the steps of the JSON file that VELLORA_TEST_SCENE names against a
// document tab, as a person would, with the synthetic pointer and its visible cursor. Every load
// of a document tab starts a run; a failing step is logged and the run goes on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "app/workspace/scene/scene_pointer.h"
#include "toolkit/base/json.h"

namespace ui {
class Element;
class TextEditingController;
}

namespace vellora {

class Annotation;
class ContentText;
class PDFElement;
class PDFPage;
class Workspace;
struct ElementType;

// A step that cannot be carried out; its message is what the log shows after the step's op.
class SceneError : public MyException {
public:
  using MyException::MyException;
};

// A step that did not end within its deadline; it ends the run.
class SceneTimeout : public SceneError {
public:
  using SceneError::SceneError;
};

class StoreScene {
public:
  static constexpr const char* kVariable = "VELLORA_TEST_SCENE";
  static constexpr const char* kTag = "StoreScene";
  static constexpr ui::Duration kStartDelay = std::chrono::milliseconds(1200);
  static constexpr int kResolveAttempts = 21;
  static constexpr ui::Duration kResolveInterval = std::chrono::milliseconds(100);
  static constexpr int kFileChecks = 600;
  static constexpr ui::Duration kFileCheckInterval = std::chrono::milliseconds(50);
  static constexpr int kThumbnailSearches = 50;
  static constexpr int kModeChecks = 50;
  static constexpr int kNoteFieldSearches = 20;
  // How long a step may go on past its own time ("ms" and "hold") before it fails and the run ends:
  // an engine that never answers would otherwise hold the run for good.
  static constexpr ui::Duration kStepDeadline = std::chrono::seconds(120);

  // After a successful load of `workspace`'s document: a run 1200 ms later when the variable
  // names a readable scene.
  static void maybeRun(Workspace& workspace);
  // The steps of the scene at `path`; none when the file holds no scene, with a warning when it
  // cannot be read or decoded.
  static std::optional<ui::Json> readSteps(const std::string& path);

  StoreScene(std::weak_ptr<Workspace> workspace, ui::Json steps);

  // Plays every step in order and logs "[scene] done".
  static ui::Future<void> run(std::shared_ptr<StoreScene> self);

  // A target's window position, at once; throws SceneError.
  Offset target(const ui::Json& target);
  // The target's position, tried again every 100 ms while its views are still appearing.
  static ui::Future<Offset> resolve(std::shared_ptr<StoreScene> self, ui::Json target);

  // The annotation kind a step names: a supported kind by key, else a record of that key that
  // matches no tool.
  static ElementType elementType(const std::string& name);
  // A number truncated to an integer, none for anything else.
  static std::optional<int> integer(const ui::Json& value);

  // Views by test, in tree order; with `under`, only those at or below a view that passes it.
  static std::vector<ui::Element*> find(const std::function<bool(const ui::Element&)>& test,
                                        const std::function<bool(const ui::Element&)>& under = {});
  static ui::Element& text(const std::string& text, const std::function<bool(const ui::Element&)>& under = {});
  static ui::Rect rect(const ui::Element& view);
  static Offset center(const ui::Element& view) { return rect(view).center(); }
  static ui::Element& dropdown(const std::string& typeName);

private:
  // The step, failed with "no answer within …" (SceneTimeout) once its deadline passes; a step
  // given up on goes on unheard.
  static ui::Future<void> stepWithinDeadline(std::shared_ptr<StoreScene> self, const ui::Json& step);
  static ui::Future<void> step(std::shared_ptr<StoreScene> self, const ui::Json& step);
  static void log(const std::string& message);
  // The document's page at `index`; throws SceneError outside the document.
  PDFPage& page(int index);
  // A modifier key down or up in the window's keyboard state, held for later clicks.
  void key(const ui::Json& step);
  static ui::Future<void> save(std::shared_ptr<StoreScene> self, bool noWait);
  // Pops a dialog or popup on top of the window's navigator; with none, only logs.
  static void popDialog();
  // The centre of the organizer's index-th thumbnail, searched for while it appears.
  static ui::Future<Offset> thumbnail(int index);
  static ui::Future<void> exportImages(std::shared_ptr<StoreScene> self, const ui::Json& step);
  // The text blocks of the first page, in the content mode; throws when there are none.
  static ui::Future<std::vector<ContentText*>> paragraphs(std::shared_ptr<StoreScene> self);
  // The text blocks of a page, loading them when needed.
  static ui::Future<std::vector<ContentText*>> blocksOn(PDFPage& page);
  // Copies a text block to a point of a page through the engine and selects the copy.
  static ui::Future<void> pasteElement(std::shared_ptr<StoreScene> self, const ui::Json& step);
  // The first block holding `point`, else the one whose centre is nearest.
  static ContentText* nearestBlock(const std::vector<ContentText*>& blocks, Offset point);
  // Selects the block and opens it for typing, as a person would.
  static ui::Future<void> startEditing(std::shared_ptr<StoreScene> self, ContentText& block);
  // Types grapheme by grapheme into the current paragraph, else into an open note's comment.
  static ui::Future<void> type(std::shared_ptr<StoreScene> self, std::string text, int ms);
  static ui::TextEditingController* noteField();
  static ui::Future<void> annotate(std::shared_ptr<StoreScene> self, const ui::Json& step);
  // Every page with its rectangle, then the selection.
  void logPages();
  static std::string describe(const PDFElement* element);
  // The tab while it is open; none once it closed.
  std::shared_ptr<Workspace> liveWorkspace() const;
  Workspace& workspace();

  std::weak_ptr<Workspace> _workspace;
  ui::Json _steps;
  ScenePointer& _pointer;
  // The annotations this run made, in order, while their buckets live.
  struct Created {
    Annotation* annotation;
    std::shared_ptr<bool> alive;
  };
  std::vector<Created> _created;
  // The paragraph "type" writes into, while its bucket lives.
  ContentText* _current = nullptr;
  std::shared_ptr<bool> _currentAlive;
};

}  // namespace vellora
