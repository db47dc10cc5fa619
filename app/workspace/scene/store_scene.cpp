#include "app/workspace/scene/store_scene.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "app/l10n/app_localizations.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/document.h"
#include "app/pdf/mode.h"
#include "app/pdf/viewport.h"
#include "app/workspace/arena/modebars/modebar.h"
#include "app/workspace/workspace.h"
#include "toolkit/engine/input_injector.h"
#include "toolkit/widgets/element.h"
#include "toolkit/widgets/introspection.h"

namespace vellora {

using namespace std::chrono_literals;

namespace {

// Page points to the module's page coordinates.
constexpr double kPointScale = 4.0 / 3.0;

using ViewTest = std::function<bool(const ui::Element&)>;

ViewTest ofType(std::string type) {
  return [type = std::move(type)](const ui::Element& e) { return ui::viewTypeName(e.widget()) == type; };
}

// [x, y] of numbers, else (0, 0).
Offset pointOf(const ui::Json& value) {
  if (!value.isArray() || value.size() != 2 || !value[0].isNumber() || !value[1].isNumber()) return {};
  return {value[0].asDouble(), value[1].asDouble()};
}

std::string opOf(const ui::Json& step) {
  const ui::Json* op = step.find("op");
  if (!op) return "null";
  return op->isString() ? op->asString() : op->dump();
}

int msOr(const ui::Json& step, int fallback) {
  const ui::Json* ms = step.find("ms");
  return ms ? StoreScene::integer(*ms).value_or(fallback) : fallback;
}

ui::Duration millis(int ms) { return std::chrono::milliseconds(std::max(0, ms)); }

}  // namespace

// Start

void StoreScene::maybeRun(Workspace& workspace) {
  const char* path = std::getenv(kVariable);
  if (!path || !*path) return;
  std::optional<ui::Json> steps = readSteps(path);
  if (!steps) return;
  std::weak_ptr<Workspace> tab = std::static_pointer_cast<Workspace>(workspace.shared_from_this());
  ui::unawaited([](std::weak_ptr<Workspace> tab, ui::Json steps) -> ui::Future<void> {
    co_await ui::delay(kStartDelay);
    co_await run(std::make_shared<StoreScene>(std::move(tab), std::move(steps)));
  }(std::move(tab), std::move(*steps)));
}

std::optional<ui::Json> StoreScene::readSteps(const std::string& path) {
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SceneError(std::strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    const ui::Json scene = ui::Json::parse(text.str());
    if (!scene.isObject()) return std::nullopt;
    const ui::Json* steps = scene.find("steps");
    if (!steps || !steps->isArray()) return std::nullopt;
    return *steps;
  } catch (const std::exception& error) {
    log(path + ": " + error.what());
  }
  return std::nullopt;
}

StoreScene::StoreScene(std::weak_ptr<Workspace> workspace, ui::Json steps)
    : _workspace(std::move(workspace)), _steps(std::move(steps)), _pointer(ScenePointer::current()) {}

void StoreScene::log(const std::string& message) { Logger::warn("[scene] " + message, kTag); }

std::shared_ptr<Workspace> StoreScene::liveWorkspace() const {
  std::shared_ptr<Workspace> tab = _workspace.lock();
  return tab && !tab->closed() ? tab : nullptr;
}

Workspace& StoreScene::workspace() {
  std::shared_ptr<Workspace> tab = liveWorkspace();
  if (!tab) throw SceneError("the tab is closed");
  return *tab;
}

// Run

ui::Future<void> StoreScene::run(std::shared_ptr<StoreScene> self) {
  for (const ui::Json& each : self->_steps.asArray()) {
    if (!each.isObject()) continue;
    // A closed tab leaves nothing to play against.
    if (!self->liveWorkspace()) {
      log("the tab closed; the run ends");
      co_return;
    }
    std::optional<std::string> failure;
    try {
      co_await step(self, each);
    } catch (const MyException& error) {
      failure = error.message() + "\n" + error.stackTrace().toString();
    } catch (const std::exception& error) {
      failure = std::string(error.what()) + "\n" + StackTrace::current().toString();
    }
    if (failure) log(opOf(each) + ": " + *failure);
  }
  log("done");
}

ui::Future<void> StoreScene::step(std::shared_ptr<StoreScene> self, const ui::Json& step) {
  const std::string op = step["op"].stringOr("");
  ScenePointer& pointer = self->_pointer;
  if (op == "wait") {
    co_await ui::delay(millis(msOr(step, 300)));
  } else if (op == "mark") {
    const ui::Json* name = step.find("name");
    log("mark " + (!name ? std::string("null") : name->isString() ? name->asString() : name->dump()));
    co_await ui::delay(millis(msOr(step, 1500)));
  } else if (op == "cursor") {
    const Offset at = co_await resolve(self, step["at"]);
    pointer.showCursor(at);
  } else if (op == "move") {
    const Offset to = co_await resolve(self, step["to"]);
    co_await pointer.moveTo(to, msOr(step, 600));
  } else if (op == "click") {
    co_await pointer.click(!step["visual"].boolOr(false));
  } else if (op == "drag") {
    std::vector<Offset> path;
    const ui::Json& targets = step["path"];
    if (targets.isArray()) {
      for (const ui::Json& target : targets.asArray()) path.push_back(co_await resolve(self, target));
    }
    const int hold = integer(step["hold"]).value_or(120);
    co_await pointer.drag(std::move(path), msOr(step, 800), hold);
  } else {
    throw SceneError("op: " + opOf(step));
  }
}

// Targets

std::optional<int> StoreScene::integer(const ui::Json& value) {
  if (!value.isNumber()) return std::nullopt;
  const double v = std::trunc(value.asDouble());
  if (!std::isfinite(v) || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) {
    return std::nullopt;
  }
  return int(v);
}

ui::Future<Offset> StoreScene::resolve(std::shared_ptr<StoreScene> self, ui::Json target) {
  for (int attempt = 1;; ++attempt) {
    try {
      co_return self->target(target);
    } catch (const std::exception&) {
      // Views still appearing, a document not yet shown.
      if (attempt >= kResolveAttempts) throw;
    }
    co_await ui::delay(kResolveInterval);
  }
}

Offset StoreScene::target(const ui::Json& target) {
  if (!target.isObject()) throw SceneError("target: " + target.dump());
  Offset position;
  if (const ui::Json* page = target.find("page")) {
    Editor& editor = workspace().editor();
    const int index = integer(*page).value_or(0);
    const auto& pages = editor.document().pages();
    if (index < 0 || std::size_t(index) >= pages.size()) throw SceneError("page: " + std::to_string(index));
    PDFViewport* viewport = editor.viewport();
    if (!viewport) throw SceneError("the document is not shown");
    position = viewport->pageToGlobal(pointOf(target["pt"]) * kPointScale, *pages[std::size_t(index)]);
  } else if (const ui::Json* tool = target.find("tool")) {
    const ui::Rect box = rect(dropdown(tool->stringOr(tool->dump())));
    position = {box.left + 16, box.center().dy};
  } else if (const ui::Json* mode = target.find("mode")) {
    const AppLocalizations& texts = workspace().editor().localizations();
    const ModeLabel label = mode->isString() && mode->asString() == "annotation" ? ModeLabel::annotation : ModeLabel::content;
    position = center(text(modeLabelName(label, texts), ofType("Titlebar")));
  } else if (const ui::Json* key = target.find("l10n")) {
    const AppLocalizations& texts = workspace().editor().localizations();
    const std::string name = key->stringOr(key->dump());
    if (name == "tools") {
      position = center(text(std::string(texts.tools()), ofType("Titlebar")));
    } else if (name == "toolOrganizer") {
      position = center(text(std::string(texts.toolOrganizer())));
    } else if (name == "done") {
      position = center(text(std::string(texts.done())));
    } else {
      throw SceneError("l10n: " + name);
    }
  } else if (const ui::Json* thumbnail = target.find("thumbnail")) {
    const int index = integer(*thumbnail).value_or(0);
    const std::vector<ui::Element*> thumbnails = find(ofType("Thumbnail"), ofType("PageOrganizer"));
    if (index < 0 || std::size_t(index) >= thumbnails.size()) {
      throw SceneError("页面编辑器里没有第 " + std::to_string(index) + " 个缩略图");
    }
    position = center(*thumbnails[std::size_t(index)]);
  } else if (const ui::Json* global = target.find("global")) {
    position = pointOf(*global);
  } else {
    throw SceneError("target: " + target.dump());
  }
  return position + Offset{target["dx"].doubleOr(0), target["dy"].doubleOr(0)};
}

// Views

std::vector<ui::Element*> StoreScene::find(const ViewTest& test, const ViewTest& under) {
  ui::Element* root = ui::windowRootElement();
  if (!root) return {};
  return ui::findViews(*root, [&](const ui::Element& e) {
    if (!test(e)) return false;
    if (!under || under(e)) return true;
    bool inside = false;
    e.visitAncestorElements([&](ui::Element& ancestor) {
      inside = under(ancestor);
      return !inside;
    });
    return inside;
  });
}

ui::Element& StoreScene::text(const std::string& text, const ViewTest& under) {
  const std::vector<ui::Element*> views =
      find([&](const ui::Element& e) { return ui::isPlainTextView(e) && ui::viewText(e) == text; }, under);
  if (views.empty()) throw SceneError("界面上没有「" + text + "」");
  return *views.back();
}

ui::Rect StoreScene::rect(const ui::Element& view) {
  const std::optional<ui::Rect> box = ui::viewRect(view);
  if (!box) throw SceneError("not laid out: " + ui::viewTypeName(view.widget()));
  return *box;
}

ElementType StoreScene::elementType(const std::string& name) {
  for (const ElementType* kind : AnnotationTypes::supported()) {
    if (kind->key == name) return *kind;
  }
  return ElementType{.key = name, .label = "UN-SUPPORTED"};
}

ui::Element& StoreScene::dropdown(const std::string& typeName) {
  const std::string name = std::string(Mode::kAnnotation) + "_" + elementType(typeName).label;
  const std::vector<ui::Element*> buttons = find([&](const ui::Element& e) {
    const auto* button = dynamic_cast<const ModebarDropdownButton*>(&e.widget());
    return button && button->props.identifier == name;
  });
  if (buttons.empty()) throw SceneError("模式栏上没有 " + name);
  return *buttons.front();
}

}  // namespace vellora
