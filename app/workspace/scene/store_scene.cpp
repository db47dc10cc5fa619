/*
 * Plays a scripted scene against one workspace tab: a JSON file named by an environment variable
 * lists the steps, and they become pointer moves, key events, intents and direct editor calls.
 * run() takes the steps in order and races each against a timer in stepWithinDeadline(), while
 * step() picks the action by its "op". Targets are found in the live view tree or the document and
 * turned into window positions, with resolve() repeating the search while views are still
 * appearing. The scene holds its tab weakly, so code that suspends must check the tab, and the
 * alive flag of a page's bucket, before touching either again.
 */
#include "app/workspace/scene/store_scene.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "app/actions/intent_dispatch.h"
#include "app/base/app_context.h"
#include "app/base/json_ex.h"
#include "app/controls/measure_size.h"
#include "app/l10n/app_localizations.h"
#include "app/menu/intents.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/signature_samples.h"
#include "app/pdf/content/content_text.h"
#include "app/pdf/document.h"
#include "app/pdf/engine_input.h"
#include "app/pdf/mode.h"
#include "app/pdf/para/para.h"
#include "app/pdf/pdf_channel.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/viewport.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/modebars/modebar.h"
#include "app/workspace/export/export_images_dialog.h"
#include "app/workspace/export/page_image_export.h"
#include "app/workspace/organizer/page_organizer.h"
#include "app/workspace/workspace.h"
#include "toolkit/engine/input_injector.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/element.h"
#include "toolkit/widgets/introspection.h"

namespace vellora {

using namespace std::chrono_literals;

namespace {

// Page points to the module's page coordinates.
constexpr double kPointScale = 4.0 / 3.0;

using ViewTest = std::function<bool(const ui::Element&)>;

// Compares the widget's type name as a whole string, so renaming a widget class breaks the lookups
// that name it here. The string is moved into the closure, which can then outlive the caller's
// argument.
ViewTest ofType(std::string type) {
  return [type = std::move(type)](const ui::Element& e) { return ui::viewTypeName(e.widget()) == type; };
}

// [x, y] of numbers, else (0, 0).
Offset pointOf(const ui::Json& value) {
  if (!value.isArray() || value.size() != 2 || !value[0].isNumber() || !value[1].isNumber()) return {};
  return {value[0].asDouble(), value[1].asDouble()};
}

// Used in messages, so a malformed step can still be recognised: an "op" of 5 is reported as 5,
// and a missing one as null.
std::string opOf(const ui::Json& step) {
  const ui::Json* op = step.find("op");
  if (!op) return "null";
  return op->isString() ? op->asString() : op->dump();
}

// The fallback covers a missing "ms" as well as one that is not a number or does not fit an int:
// "fast" gives the fallback, 250.9 gives 250. A negative value passes through, and millis() clamps
// it.
int msOr(const ui::Json& step, int fallback) {
  const ui::Json* ms = step.find("ms");
  return ms ? StoreScene::integer(*ms).value_or(fallback) : fallback;
}

// A negative time becomes zero, so it can neither give a negative delay nor shorten a step's
// deadline.
ui::Duration millis(int ms) { return std::chrono::milliseconds(std::max(0, ms)); }

// Each instantiation has the same signature, which lets one table hold plain function pointers for
// different intent classes.
template <class T>
ui::IntentRef make() {
  return std::make_shared<T>();
}
using IntentTable = std::vector<std::pair<const char*, ui::IntentRef (*)()>>;

// A fresh intent for every step.
ui::IntentRef lookUp(const IntentTable& table, const std::string& name) {
  for (const auto& [key, create] : table) {
    if (name == key) return create();
  }
  // Null means an unknown name; step() turns it into a SceneError that quotes the name.
  return nullptr;
}

// step() casts what it gets from this table to MyIntent without a check, so every entry added here
// must derive from MyIntent.
const IntentTable& toolIntents() {
  static const IntentTable table = {
      {"editText", make<EditContentTextIntent>}, {"highlight", make<AnnotateHighlightIntent>},
      {"pen", make<AnnotatePenIntent>},          {"note", make<AnnotateNoteIntent>},
      {"text", make<AnnotateTextIntent>},        {"signature", make<AnnotateSignatureIntent>},
      {"oval", make<AnnotateOvalIntent>},
  };
  return table;
}

// Sent from the default action context. Some names also stand in organizerIntents(), where the
// same intent is sent from the organizer's toolbar instead.
const IntentTable& menuIntents() {
  static const IntentTable table = {
      {"undo", make<UndoIntent>},     {"redo", make<RedoIntent>}, {"selectAll", make<SelectAllIntent>},
      {"delete", make<DeleteIntent>}, {"copy", make<CopyIntent>}, {"paste", make<PasteIntent>},
  };
  return table;
}

const IntentTable& organizerIntents() {
  static const IntentTable table = {
      {"addPage", make<PEAddPageIntent>},
      {"done", make<PEDoneIntent>},
      {"delete", make<DeleteIntent>},
      {"rotate", make<PERotateIntent>},
      {"selectAll", make<SelectAllIntent>},
      {"exportImages", make<PEExportImagesIntent>},
      {"extract", make<PEExtractIntent>},
      {"copy", make<CopyIntent>},
      {"cut", make<CutIntent>},
      {"paste", make<PasteIntent>},
  };
  return table;
}

// Scenes name the modifiers as written for every platform: "meta" is the command key, which is
// Ctrl here, and "control" the key beside it, Alt here. Physical keys are X hardware key codes.
struct SceneModifier {
  const char* name;
  ui::LogicalKeyboardKey logical;
  std::uint64_t physical;
};
// The result points into a static array and stays valid for good; null means the name is not a
// modifier.
const SceneModifier* modifierNamed(const std::string& name) {
  static const SceneModifier modifiers[] = {
      {"shift", ui::LogicalKeyboardKey::shiftLeft, 50},
      {"meta", ui::LogicalKeyboardKey::controlLeft, 37},
      {"control", ui::LogicalKeyboardKey::altLeft, 64},
  };
  for (const SceneModifier& each : modifiers) {
    if (name == each.name) return &each;
  }
  return nullptr;
}

}  // namespace

// Start

void StoreScene::maybeRun(Workspace& workspace) {
  // An empty variable counts as unset. In both cases the app starts with no scene.
  const char* path = std::getenv(kVariable);
  if (!path || !*path) return;
  std::optional<ui::Json> steps = readSteps(path);
  if (!steps) return;
  // shared_from_this() needs a workspace already owned by a shared_ptr. The weak pointer keeps the
  // waiting scene from holding a closed tab in memory.
  std::weak_ptr<Workspace> tab = std::static_pointer_cast<Workspace>(workspace.shared_from_this());
  // The lambda captures nothing and takes its state as parameters, because a coroutine copies its
  // parameters into its own frame. Captures would live in the temporary closure, which is gone by
  // the time the delay ends.
  ui::unawaited([](std::weak_ptr<Workspace> tab, ui::Json steps) -> ui::Future<void> {
    co_await ui::delay(kStartDelay);
    co_await run(std::make_shared<StoreScene>(std::move(tab), std::move(steps)));
  }(std::move(tab), std::move(*steps)));
}

// A file that can't be opened or parsed is logged with its path. One that parses but is no object
// with a "steps" array gives nullopt without a log line.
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

// Locking alone is not enough: a closed tab can still be held by someone else, so closed() is
// asked as well.
std::shared_ptr<Workspace> StoreScene::liveWorkspace() const {
  std::shared_ptr<Workspace> tab = _workspace.lock();
  return tab && !tab->closed() ? tab : nullptr;
}

// The shared pointer is released on return, so the reference doesn't keep the tab alive. After a
// co_await, call this again or check liveWorkspace() before using anything reached through it.
Workspace& StoreScene::workspace() {
  std::shared_ptr<Workspace> tab = liveWorkspace();
  if (!tab) throw SceneError("the tab is closed");
  return *tab;
}

// Run

ui::Future<void> StoreScene::run(std::shared_ptr<StoreScene> self) {
  // The steps belong to the scene, and the coroutine's own shared pointer keeps them in place
  // while `each` refers to them.
  for (const ui::Json& each : self->_steps.asArray()) {
    // Entries that are not objects are skipped without a message.
    if (!each.isObject()) continue;
    // A closed tab leaves nothing to play against.
    if (!self->liveWorkspace()) {
      log("the tab closed; the run ends");
      co_return;
    }
    std::optional<std::string> failure;
    bool timedOut = false;
    // SceneTimeout is caught first because it alone ends the run. Other failures are logged and
    // the next step is played.
    try {
      co_await stepWithinDeadline(self, each);
    } catch (const SceneTimeout& error) {
      failure = error.message() + "\n" + error.stackTrace().toString();
      timedOut = true;
    } catch (const MyException& error) {
      failure = error.message() + "\n" + error.stackTrace().toString();
    } catch (const std::exception& error) {
      failure = std::string(error.what()) + "\n" + StackTrace::current().toString();
    }
    if (failure) log(opOf(each) + ": " + *failure);
    // The step given up on may still act when its answer comes; later steps would play against a
    // tab in a state nobody knows.
    if (timedOut) {
      log("a step got no answer; the run ends");
      co_return;
    }
  }
  log("done");
}

// The step gets its own share of the scene, so the JSON that `each` refers to stays valid even
// when the step goes on after its deadline.
ui::Future<void> StoreScene::stepWithinDeadline(std::shared_ptr<StoreScene> self, const ui::Json& each) {
  // The times a step asks for are added to the base allowance: a drag with "ms" 2000 and "hold"
  // 500 gets kStepDeadline plus 2.5 s. A missing "ms" adds nothing here, so the default that
  // step() uses comes out of the base allowance.
  const ui::Duration deadline = kStepDeadline + millis(msOr(each, 0)) + millis(integer(each["hold"]).value_or(0));
  // Both the timer and the step's end try to settle this outcome. Each asks isCompleted() first,
  // so the earlier one counts and the later one does nothing.
  const ui::Completer<void> outcome;
  ui::EventLoop& loop = ui::EventLoop::require();
  const ui::TimerId timer = loop.addTimer(deadline, [outcome] {
    if (outcome.isCompleted()) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kStepDeadline).count();
    outcome.completeError(SceneTimeout("no answer within " + std::to_string(seconds) + " s"));
  });
  // Its late outcome, a failure too, is dropped.
  const ui::Future<void> stepping = step(std::move(self), each);
  // Weak: a step that never ends would otherwise keep itself alive through its own continuation.
  stepping.whenComplete([state = std::weak_ptr(stepping.state()), outcome] {
    const auto ended = state.lock();
    if (!ended || outcome.isCompleted()) return;
    if (ended->failed()) {
      outcome.completeError(ended->error());
    } else {
      outcome.complete();
    }
  });
  // The timer is cancelled on both ways out; otherwise a finished step would leave it pending
  // until its deadline.
  try {
    co_await outcome.future();
  } catch (...) {
    loop.cancelTimer(timer);
    throw;
  }
  loop.cancelTimer(timer);
}

// run() waits for this coroutine before it starts the next step, so the delay that ends many
// branches is the time the interface gets to react. A SceneError from a branch fails just that
// step.
ui::Future<void> StoreScene::step(std::shared_ptr<StoreScene> self, const ui::Json& step) {
  // A missing or non-string "op" becomes an empty string, matches no branch and ends in the error
  // at the bottom.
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
    // Clicks wherever the pointer was last left, so a "move" or "cursor" step has to come first.
    // With "visual" true nothing is pressed and only the ring shows.
    co_await pointer.click(!step["visual"].boolOr(false));
  } else if (op == "drag") {
    std::vector<Offset> path;
    const ui::Json& targets = step["path"];
    // The whole path is resolved before the pointer moves, so a view that appears only during the
    // drag can't be one of its targets.
    if (targets.isArray()) {
      for (const ui::Json& target : targets.asArray()) path.push_back(co_await resolve(self, target));
    }
    const int hold = integer(step["hold"]).value_or(120);
    co_await pointer.drag(std::move(path), msOr(step, 800), hold);
  } else if (op == "mode") {
    // A value that is not a string is taken in its JSON form, so that the error can show what the
    // scene gave.
    const std::string name = step["tool"].stringOr(step["tool"].dump());
    const ui::IntentRef intent = lookUp(toolIntents(), name);
    if (!intent) throw SceneError("tool: " + name);
    self->workspace().toggleModeWithIntent(static_cast<const MyIntent&>(*intent));
    co_await ui::delay(500ms);
  } else if (op == "key") {
    self->key(step);
  } else if (op == "save") {
    co_await save(self, step["noWait"].boolOr(false));
  } else if (op == "menuIntent") {
    const std::string name = step["name"].stringOr(step["name"].dump());
    ui::IntentRef intent = lookUp(menuIntents(), name);
    if (!intent) throw SceneError("menuIntent: " + name);
    dispatchIntent(std::move(intent), defaultActionContext());
    co_await ui::delay(millis(msOr(step, 600)));
  } else if (op == "pop") {
    popDialog();
    co_await ui::delay(millis(msOr(step, 400)));
  } else if (op == "goPage") {
    const int index = integer(step["index"]).value_or(0);
    // Called just for its range check: a bad index fails here, before the viewport is asked to go
    // there.
    self->page(index);
    PDFViewport* viewport = self->workspace().editor().viewport();
    if (!viewport) throw SceneError("the document is not shown");
    viewport->goToPage(index);
    co_await ui::delay(millis(msOr(step, 800)));
  } else if (op == "waitFile") {
    const std::string path = step["path"].stringOr("");
    std::error_code unreadable;
    // The error_code overload keeps exists() from throwing, and an unreadable path counts as not
    // there yet. When the checks run out the step ends normally. Its "ms" doesn't change the
    // number of checks, but it does lengthen the step's deadline.
    for (int check = 0; check < kFileChecks && !std::filesystem::exists(path, unreadable); ++check) {
      co_await ui::delay(kFileCheckInterval);
    }
  } else if (op == "editText") {
    std::vector<ContentText*> blocks = co_await paragraphs(self);
    // Paragraphs starting in the top 30 percent of the first page are preferred: on a page 1000
    // high, one with its top at 290 qualifies and one at 300 does not.
    const double line = self->page(0).height() * 0.3;
    std::vector<ContentText*> candidates;
    for (ContentText* block : blocks) {
      if (block->rect().top < line) candidates.push_back(block);
    }
    // With none up there, the whole page competes. paragraphs() throws rather than return an empty
    // list, so front() below has an element.
    if (candidates.empty()) candidates = blocks;
    ContentText* tallest = candidates.front();
    for (ContentText* block : candidates) {
      // The strict comparison keeps the earlier of two equally tall paragraphs.
      if (block->rect().height() > tallest->rect().height()) tallest = block;
    }
    co_await startEditing(self, *tallest);
    Para& para = tallest->para();
    const int length = int(para.value().text.size());
    para.setSelection({0, length});
  } else if (op == "editPara") {
    const ui::Json& at = step["at"];
    // Accepts both {"pt": [x, y]} and a bare [x, y].
    const ui::Json& pt = at.isObject() ? at["pt"] : at;
    // For example, [72, 144] in points becomes (96, 192) in page coordinates.
    const Offset point = pointOf(pt) * kPointScale;
    std::vector<ContentText*> blocks = co_await paragraphs(self);
    ContentText* chosen = nearestBlock(blocks, point);
    co_await startEditing(self, *chosen);
    Para& para = chosen->para();
    // The caret goes to the end, so a following "type" step appends to the paragraph.
    para.setSelection(ui::TextSelection::collapsed(int(para.value().text.size())));
    // type() writes into this paragraph for as long as the flag stored next to it is true. The raw
    // pointer must not be followed once the flag is false.
    self->_current = chosen;
    self->_currentAlive = chosen->bucket.aliveFlag();
  } else if (op == "type") {
    co_await type(self, step["text"].stringOr(""), msOr(step, 1200));
  } else if (op == "annotate") {
    co_await annotate(self, step);
    co_await ui::delay(120ms);
  } else if (op == "select") {
    // Counts in order of creation, and negative numbers count from the end: with three
    // annotations, -1 gives 3 - 1 = 2, the newest. A missing "ref" means the newest too.
    const int ref = integer(step["ref"]).value_or(-1);
    // Entries whose bucket is gone must be dropped before counting, as their pointers are dead.
    // This shifts the numbering: once the first of three has gone, 0 names what was 1.
    std::erase_if(self->_created, [](const Created& each) { return !*each.alive; });
    const int count = int(self->_created.size());
    const int index = ref < 0 ? count + ref : ref;
    if (index < 0 || index >= count) throw SceneError("ref: " + std::to_string(ref));
    co_await self->workspace().editor().select(self->_created[std::size_t(index)].annotation);
    co_await ui::delay(300ms);
  } else if (op == "pasteText") {
    PDFPage& target = self->page(integer(step["page"]).value_or(0));
    const Offset at = pointOf(step["pt"]) * kPointScale;
    Editor& editor = self->workspace().editor();
    PDFElement* pasted = co_await editor.insertPastedText(step["text"].stringOr(""), target, at);
    // The tab may close while the text is being inserted, and then neither `editor` nor `pasted`
    // may be used.
    if (!self->liveWorkspace()) co_return;
    log("pasteText: " + describe(pasted));
    co_await editor.select(pasted);
    co_await ui::delay(600ms);
  } else if (op == "pasteElement") {
    co_await pasteElement(self, step);
    co_await ui::delay(600ms);
  } else if (op == "pages") {
    self->logPages();
  } else if (op == "organizer") {
    self->workspace().activeOrganizer();
    co_await ui::delay(600ms);
  } else if (op == "tapThumbnail") {
    const int index = integer(step["index"]).value_or(0);
    const Offset at = co_await thumbnail(index);
    co_await pointer.tapAt(at);
  } else if (op == "tapDropdown") {
    const ui::Rect button = rect(dropdown(step["type"].stringOr(step["type"].dump())));
    // Aims at the right end of the button, where a "tool" target aims at its left: for a button
    // from x = 200 to 260 this taps 249, and the other gives 216.
    const Offset arrow{button.right - 11, button.center().dy};
    co_await pointer.tapAt(arrow);
  } else if (op == "organizerIntent") {
    const std::string name = step["name"].stringOr(step["name"].dump());
    ui::IntentRef intent = lookUp(organizerIntents(), name);
    if (!intent) throw SceneError("organizer: " + name);
    const std::vector<ui::Element*> toolbars = find(ofType("OrganizerToolbar"), ofType("PageOrganizer"));
    if (toolbars.empty()) throw SceneError("页面编辑器没开");
    // Sent from a view inside the organizer, so the intent is handled in the organizer's context
    // and not the document's. Nothing suspends between the search and this call, so the element is
    // still in the tree.
    dispatchIntent(std::move(intent), toolbars.front());
    co_await ui::delay(800ms);
  } else if (op == "exportImages") {
    co_await exportImages(self, step);
  } else if (op == "exportDialog") {
    // Not awaited, so the step ends after its delay even while the dialog is open, and later steps
    // can work in it or pop it.
    ui::unawaited(showExportImagesDialog(self->workspace()));
    co_await ui::delay(millis(msOr(step, 800)));
  } else if (op == "print") {
    self->workspace().print();
    co_await ui::delay(millis(msOr(step, 800)));
  } else {
    throw SceneError("op: " + opOf(step));
  }
}

// Operations

namespace {

// Fixed notation gives each coordinate one decimal and no exponent: 12 is written 12.0.
std::string oneDecimal(double v) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  out << v;
  return out.str();
}

// Left, top, right and bottom.
std::string rectText(const Rect& rect) {
  return oneDecimal(rect.left) + "," + oneDecimal(rect.top) + "," + oneDecimal(rect.right) + "," +
         oneDecimal(rect.bottom);
}

}  // namespace

std::string StoreScene::describe(const PDFElement* element) { return element ? element->toString() : "null"; }

void StoreScene::logPages() {
  Editor& editor = workspace().editor();
  const auto& pages = editor.document().pages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    log("page " + std::to_string(i) + " id=" + std::to_string(pages[i]->pageId) + " rect=" + rectText(pages[i]->rect));
  }
  const PDFElement* selected = editor.selectedElement();
  // The line keeps its shape when nothing is selected, so a reader of the log finds the same
  // fields either way.
  if (!selected) {
    log("selected: null page=null rect=-");
    return;
  }
  const PDFPage& page = selected->bucket.page;
  // An element's rectangle is relative to its page. Shifting it puts it in the same coordinates as
  // the page rectangles above: on a page at (0, 1000), 50,20,150,40 is logged as
  // 50.0,1020.0,150.0,1040.0.
  log("selected: " + describe(selected) + " page=" + std::to_string(page.index()) +
      " rect=" + rectText(selected->rect().shift(page.rect.topLeft())));
}

// The properties are built up in layers, first the rectangle, then what a signature needs, then
// the step's own "props", and go to the engine in one insertion. "after" follows as a separate
// update. The new annotation is remembered for "select" steps.
ui::Future<void> StoreScene::annotate(std::shared_ptr<StoreScene> self, const ui::Json& step) {
  PDFPage& target = self->page(integer(step["page"]).value_or(0));
  const std::string type = step["type"].stringOr(step["type"].dump());
  const ElementType* kind = nullptr;
  for (const ElementType* each : AnnotationTypes::supported()) {
    if (each->key == type) kind = each;
  }
  // A kind no tool makes has nothing to build it.
  if (!kind || !target.annotationBucket) throw SceneError("没建出来: " + type);
  ui::Json props = ui::Json::object();
  Rect rect;
  if (const ui::Json* given = step.find("rect")) {
    const ui::Json& r = *given;
    const bool numbers = r.isArray() && r.size() == 4 && r[0].isNumber() && r[1].isNumber() && r[2].isNumber() &&
                         r[3].isNumber();
    // Left, top, right and bottom are taken as they stand; kPointScale is not applied, unlike for
    // the "pt" points of other steps.
    if (numbers) rect = Rect::fromLTRB(r[0].asDouble(), r[1].asDouble(), r[2].asDouble(), r[3].asDouble());
    props.set("rect", JSONRect::toJSON(rect));
  }
  Bucket& bucket = *target.annotationBucket;
  // The page may go while the signatures load or the engine inserts.
  const std::shared_ptr<bool> alive = bucket.aliveFlag();
  // Kinds are compared by address, which works because supported() lists pointers to shared
  // instances.
  if (kind == &AnnotationTypes::signature()) {
    auto& mode = static_cast<AnnotationMode&>(self->workspace().editor().annotationMode());
    // Loading suspends, so the bucket and the tab are checked before `mode` is used again.
    co_await mode.signatureSampleManager().ensureLoaded();
    if (!*alive || !self->liveWorkspace()) throw SceneError("没建出来: " + type);
    const std::shared_ptr<SignatureSample> signature = mode.activeSignature();
    if (!signature) throw SceneError("签名库是空的(defaults 的 signatures)");
    props.set("InkList", signature->pathList.buildInkList(rect));
    props.set("C", std::int64_t(signature->color.value));
    props.set("@thickness", signature->thickness);
  }
  // Set last, so a scene can override whatever was filled in above, a signature's colour or
  // thickness included.
  if (const ui::Json& extra = step["props"]; extra.isObject()) {
    for (const auto& [key, value] : extra.asObject()) props.set(key, value);
  }
  AnnotationBucket::CreateOptions options{.initialProps = std::move(props)};
  // In the test below the alive flag has to come first: once the bucket is gone, `made` must not
  // be followed.
  Annotation* made = co_await AnnotationBucket::createAndInsert(bucket, *kind, std::move(options));
  // The engine refused it: it has no id and is out of the bucket.
  if (!*alive || !made || made->id() <= 0) throw SceneError("没建出来: " + type);
  if (const ui::Json& after = step["after"]; after.isObject()) {
    co_await made->updateAndCommit(after);
    if (!*alive) co_return;
  }
  // The flag is kept with the raw pointer, so a later "select" can tell whether the pointer still
  // holds.
  self->_created.push_back({made, alive});
}

// The first paragraph containing the point wins. Otherwise it is the one whose centre is closest,
// the earlier one on a tie. `blocks` must not be empty, as the search starts from front().
ContentText* StoreScene::nearestBlock(const std::vector<ContentText*>& blocks, Offset point) {
  for (ContentText* block : blocks) {
    if (block->rect().contains(point)) return block;
  }
  ContentText* nearest = blocks.front();
  for (ContentText* block : blocks) {
    if ((block->rect().center() - point).distance() < (nearest->rect().center() - point).distance()) nearest = block;
  }
  return nearest;
}

ui::Future<std::vector<ContentText*>> StoreScene::paragraphs(std::shared_ptr<StoreScene> self) {
  // Asked first because the call below toggles: it must not run when content mode is already on.
  if (!self->workspace().editor().mode().isContent()) {
    self->workspace().toggleModeWithIntent(EditContentTextIntent());
  }
  // workspace() is fetched anew on each pass, so a tab closed during the wait ends in an error and
  // not in a dead reference. If the mode still hasn't changed after the last check, the search for
  // paragraphs goes ahead anyway.
  for (int check = 0; check < kModeChecks && !self->workspace().editor().mode().isContent(); ++check) {
    co_await ui::delay(kResolveInterval);
  }
  std::vector<ContentText*> blocks = co_await blocksOn(self->page(0));
  if (blocks.empty()) throw SceneError("这一页没有段落");
  co_return blocks;
}

// Gives an empty list both for a page without a content bucket and for one that goes away during
// the wait; callers decide whether that is an error.
ui::Future<std::vector<ContentText*>> StoreScene::blocksOn(PDFPage& page) {
  Bucket* bucket = page.contentBucket.get();
  if (!bucket) co_return std::vector<ContentText*>{};
  // Taken before the wait, since afterwards the bucket itself may be gone and can't be asked.
  const std::shared_ptr<bool> alive = bucket->aliveFlag();
  const std::vector<PDFElement*> elements = co_await bucket->elements();
  std::vector<ContentText*> blocks;
  // Must come before the loop: the elements go with their bucket, and the cast below would read
  // dead pointers.
  if (!*alive) co_return blocks;
  for (PDFElement* element : elements) {
    if (auto* block = dynamic_cast<ContentText*>(element)) blocks.push_back(block);
  }
  co_return blocks;
}

// Has the engine copy a paragraph to another page, then selects the result. It works on ids and
// indices, because page references may not survive the many waits.
ui::Future<void> StoreScene::pasteElement(std::shared_ptr<StoreScene> self, const ui::Json& step) {
  const ui::Json& from = step["from"];
  const ui::Json& to = step["to"];
  PDFPage& source = self->page(integer(from["page"]).value_or(0));
  PDFPage& target = self->page(integer(to["page"]).value_or(0));
  // Read now, while both pages are known to exist. After the first wait the ids and the index
  // stand in for `source` and `target`.
  const std::int64_t sourceId = source.pageId;
  const std::int64_t targetId = target.pageId;
  const int targetIndex = target.index();
  const Offset topLeft = pointOf(to["pt"]) * kPointScale;
  std::vector<ContentText*> blocks = co_await blocksOn(source);
  if (blocks.empty()) throw SceneError("源页面上没有段落");
  ContentText* block = nearestBlock(blocks, pointOf(from["pt"]) * kPointScale);
  const std::shared_ptr<bool> alive = block->bucket.aliveFlag();
  Editor& editor = self->workspace().editor();
  co_await editor.select(block);
  if (!*alive) throw SceneError("the paragraph is gone");
  co_await block->para().init();
  if (!*alive || !self->liveWorkspace()) throw SceneError("the paragraph is gone");
  PDFChannel* channel = editor.channel();
  if (!channel) throw SceneError("the document is not connected");
  // The text is wanted for the log line alone. The request names the source by document, page and
  // element id and doesn't carry the text.
  const std::string text = co_await block->copy();
  if (!*alive || !self->liveWorkspace()) throw SceneError("the paragraph is gone");
  ui::Json data = ui::Json::object({{"documentId", editor.document().documentId()},
                                    {"pageId", sourceId},
                                    {"id", block->id()},
                                    {"domain", "CONTENT"}});
  ui::Json request = ui::Json::object({{"_name", "/Paste"},
                                       {"_handler", "PASTE"},
                                       {"domain", "CONTENT"},
                                       {"pageId", targetId},
                                       {"topLeft", ui::Json::array({topLeft.dx, topLeft.dy})},
                                       {"data", std::move(data)}});
  const NativeMessage reply = co_await channel->post(std::move(request));
  const ui::Json& id = reply["id"];
  log("pasteElement \"" + text + "\" → page " + std::to_string(targetIndex) + ": " + id.dump());
  // Only a positive integer id names a new element. Any other reply has been logged already and
  // ends the step without an error.
  if (!id.isInt() || id.asInt() <= 0 || !self->liveWorkspace()) co_return;
  // The page may have gone while the engine pasted.
  const auto& pages = self->workspace().editor().document().pages();
  // Index and id must both match. A page that has moved to another index fails too, and the pasted
  // element is then left unselected.
  if (targetIndex >= int(pages.size()) || pages[std::size_t(targetIndex)]->pageId != targetId) co_return;
  Bucket* bucket = pages[std::size_t(targetIndex)]->contentBucket.get();
  if (!bucket) co_return;
  PDFElement* pasted = co_await bucket->didFinishPasting(id.asInt());
  if (!self->liveWorkspace()) co_return;
  co_await self->workspace().editor().select(pasted);
}

// The order matters: startEditSelectedElement() takes no argument and works on the selection, so
// the block is selected and its paragraph initialised first. The flag is checked after each wait,
// before `block` is used again.
ui::Future<void> StoreScene::startEditing(std::shared_ptr<StoreScene> self, ContentText& block) {
  Editor& editor = self->workspace().editor();
  const std::shared_ptr<bool> alive = block.bucket.aliveFlag();
  co_await editor.select(&block);
  if (!*alive) throw SceneError("the paragraph is gone");
  co_await block.para().init();
  if (!*alive) throw SceneError("the paragraph is gone");
  editor.startEditSelectedElement();
  co_await ui::delay(500ms);
}

// Types into the paragraph chosen by "editPara" while that is alive, and otherwise into the open
// note field. Splitting by grapheme cluster puts a letter and its combining accent in together, as
// one keystroke.
ui::Future<void> StoreScene::type(std::shared_ptr<StoreScene> self, std::string text, int ms) {
  const std::vector<std::string> characters = graphemeClusters(text);
  if (characters.empty()) throw SceneError("type: nothing to type");
  // The time is shared out evenly, with a pause after each character, the last included: 1200 ms
  // for 7 characters gives 171 ms each. The empty case has been thrown out above, so the divisor
  // is not zero.
  const ui::Duration pause = std::chrono::milliseconds(std::lround(double(ms) / double(characters.size())));
  if (self->_current && self->_currentAlive && *self->_currentAlive) {
    // The paragraph holds its caret until the engine has laid a character out; an input method
    // goes on from where it put the caret itself, and so does the scene.
    std::optional<int> caret;
    for (const std::string& character : characters) {
      // Checked for every character, because the page may go during the pause.
      if (!*self->_currentAlive) throw SceneError("the paragraph is gone");
      Para& para = self->_current->para();
      const ui::TextEditingValue& value = para.value();
      const int length = int(value.text.size());
      // Decides the place of the first character alone: at the paragraph's own caret, or at the
      // end if it has no valid selection.
      int at = value.selection.isValid() ? value.selection.baseOffset : length;
      // From the second character on, the remembered caret is used, cut back if the text has
      // become shorter. After "abc", the first character goes in at 3 and leaves the caret at 4,
      // where the next one goes once the text is four units long.
      if (caret) at = std::min(*caret, length);
      // Offsets count UTF-16 units. A character outside the basic plane takes two, so it moves the
      // caret from 3 to 5.
      const std::u16string inserted = ui::toUtf16(character);
      caret = at + int(inserted.size());
      para.updateWithTextEditingDelta(
          ui::TextEditingDelta::insertion(value.text, at, inserted, ui::TextSelection::collapsed(*caret)),
          TextEditingDeltaSource::ime);
      co_await ui::delay(pause);
    }
    co_return;
  }
  ui::TextEditingController* field = nullptr;
  // The note bar may still be opening, so the field is looked for several times, with a pause
  // between searches but none after the last.
  for (int search = 1; !field; ++search) {
    field = noteField();
    if (field || search >= kNoteFieldSearches) break;
    co_await ui::delay(kResolveInterval);
  }
  if (!field) throw SceneError("没有可以打字的地方");
  for (const std::string& character : characters) {
    // The bar may close while typing.
    field = noteField();
    if (!field) throw SceneError("没有可以打字的地方");
    // Appends to whatever the field holds now, wherever its caret is. Reading the value afresh
    // keeps changes made during the pause.
    field->setText(field->value().textUtf8() + character);
    co_await ui::delay(pause);
  }
}

// Returns a borrowed controller that may be gone after the next wait, so callers look it up again
// instead of keeping it.
ui::TextEditingController* StoreScene::noteField() {
  for (ui::Element* view : find(ofType("EditableTextWidget"), ofType("AnnotationNoteFloatingbar"))) {
    // The bar's copy built off screen to be measured keeps what it is given to itself.
    if (isMeasuring(*view)) continue;
    const auto& widget = static_cast<const ui::EditableTextWidget&>(view->widget());
    // A field that is read-only or has no controller is passed over and the search goes on.
    if (widget.props.controller && !widget.props.readOnly) return widget.props.controller;
  }
  return nullptr;
}

// Throws for an index outside the document, so callers get a real page. The reference is good
// until the next wait; keep pageId to recognise the page after that.
PDFPage& StoreScene::page(int index) {
  const auto& pages = workspace().editor().document().pages();
  if (index < 0 || std::size_t(index) >= pages.size()) throw SceneError("page: " + std::to_string(index));
  return *pages[std::size_t(index)];
}

// Sends a single event. Holding a modifier over other steps takes one step with "down" and a later
// one with "up"; "down" counts if both are given.
void StoreScene::key(const ui::Json& step) {
  const ui::Json* down = step.find("down");
  const ui::Json& name = down ? *down : step["up"];
  const SceneModifier* modifier = name.isString() ? modifierNamed(name.asString()) : nullptr;
  // A step with neither key, a non-string value or an unknown name all end here.
  if (!modifier) throw SceneError("key: " + step.dump());
  ui::KeyEvent event;
  event.type = down ? ui::KeyEventType::down : ui::KeyEventType::up;
  event.physicalKey = ui::PhysicalKeyboardKey(modifier->physical);
  event.logicalKey = modifier->logical;
  // The same clock stamps the pointer's events, so key and mouse times can be compared.
  event.timeStamp = _pointer.elapsed();
  ui::HardwareKeyboard::of().handleKeyEvent(event);
}

// Saving begins with the call below in both cases. "noWait" decides whether the step waits for the
// result or lets later steps play meanwhile.
ui::Future<void> StoreScene::save(std::shared_ptr<StoreScene> self, bool noWait) {
  ui::Future<bool> saving = self->workspace().editor().save();
  if (noWait) {
    // The future is passed as a parameter so that it lives in the coroutine's frame. Exceptions
    // are caught inside, as nobody awaits this coroutine to receive them.
    ui::unawaited([](ui::Future<bool> saving) -> ui::Future<void> {
      try {
        const bool saved = co_await std::move(saving);
        log(std::string("save: ") + (saved ? "true" : "false"));
      } catch (const std::exception& error) {
        log(std::string("save: ") + error.what());
      }
    }(std::move(saving)));
    co_return;
  }
  const bool saved = co_await std::move(saving);
  log(std::string("save: ") + (saved ? "true" : "false"));
}

void StoreScene::popDialog() {
  // Only what a scene can have opened: never the document below it.
  AppContext* app = currentAppContext();
  // Each condition guards the next: win() is not asked before the app is known to have a window,
  // nor the navigator before the context is ready.
  ui::NavigatorState* navigator = app && app->hasWindow() && win().isContextReady() ? &win().navigator() : nullptr;
  const ui::RouteRef top = navigator && !navigator->history().empty() ? navigator->history().back() : nullptr;
  const bool above = top && (dynamic_cast<const ui::DialogRoute*>(top.get()) ||
                             dynamic_cast<const ui::PopupRoute*>(top.get()));
  // Having nothing to close is logged and is not a failure of the step.
  if (!above || !navigator->canPop()) {
    log("pop: no dialog is open");
    return;
  }
  navigator->pop();
}

// Counts thumbnails in the order find() returns them and waits for the organizer to show enough of
// them. An index that never turns up, a negative one included, costs all the searches before the
// error.
ui::Future<Offset> StoreScene::thumbnail(int index) {
  for (int search = 1;; ++search) {
    const std::vector<ui::Element*> thumbnails = find(ofType("Thumbnail"), ofType("PageOrganizer"));
    if (index >= 0 && std::size_t(index) < thumbnails.size()) co_return center(*thumbnails[std::size_t(index)]);
    if (search >= kThumbnailSearches) break;
    co_await ui::delay(kResolveInterval);
  }
  throw SceneError("页面编辑器里没有第 " + std::to_string(index) + " 个缩略图");
}

ui::Future<void> StoreScene::exportImages(std::shared_ptr<StoreScene> self, const ui::Json& step) {
  const ui::Json& dir = step["dir"];
  if (!dir.isString()) throw SceneError("exportImages: dir");
  // Anything but "png", a missing format included, means JPEG.
  const ExportImageFormat format = step["format"].stringOr("") == "png" ? ExportImageFormat::png : ExportImageFormat::jpeg;
  Editor& editor = self->workspace().editor();
  std::vector<ExportPage> pages;
  if (const ui::Json& listed = step["pages"]; listed.isArray()) {
    for (const ui::Json& each : listed.asArray()) pages.push_back({.index = integer(each).value_or(0)});
  }
  // A missing or empty list stands for the whole document.
  if (pages.empty()) {
    for (std::size_t i = 0; i < editor.document().pages().size(); ++i) pages.push_back({.index = int(i)});
  }
  // Called for the range check alone, so one bad index fails the step before any image is written.
  for (const ExportPage& each : pages) self->page(each.index);
  const int dpi = integer(step["dpi"]).value_or(150);
  std::string name = step["name"].stringOr("export");
  std::filesystem::path folder = dir.asString();
  auto exporter = std::make_shared<PageImageExporter>(editor, format, dpi);
  const std::vector<std::string> written = co_await exporter->run(std::move(pages), std::move(name), std::move(folder));
  std::string joined;
  for (const std::string& path : written) joined += (joined.empty() ? "" : ", ") + path;
  log("exportImages: " + joined);
}

// Targets

std::optional<int> StoreScene::integer(const ui::Json& value) {
  if (!value.isNumber()) return std::nullopt;
  // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
  const double v = std::trunc(value.asDouble());
  // Must come before the cast: converting a NaN, an infinity or an out-of-range double to int is
  // undefined.
  if (!std::isfinite(v) || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) {
    return std::nullopt;
  }
  return int(v);
}

// Takes the target by value, so the coroutine has its own copy through the retries. Every failure
// is retried, a misspelt target too, and the last attempt's error reaches the caller.
ui::Future<Offset> StoreScene::resolve(std::shared_ptr<StoreScene> self, ui::Json target) {
  for (int attempt = 1;; ++attempt) {
    try {
      co_return self->target(target);
    } catch (const std::exception&) {
      // Views still appearing, a document not yet shown.
      if (attempt >= kResolveAttempts) throw;
    }
    // Stands outside the handler because C++ does not allow co_await in a catch block.
    co_await ui::delay(kResolveInterval);
  }
}

// Makes one attempt and throws if the target can't be found now; waiting is left to resolve(). The
// first key found in the order below decides, so a target with both "page" and "tool" is a place
// on the page.
Offset StoreScene::target(const ui::Json& target) {
  if (!target.isObject()) throw SceneError("target: " + target.dump());
  Offset position;
  if (const ui::Json* page = target.find("page")) {
    PDFPage& shown = this->page(integer(*page).value_or(0));
    PDFViewport* viewport = workspace().editor().viewport();
    if (!viewport) throw SceneError("the document is not shown");
    position = viewport->pageToGlobal(pointOf(target["pt"]) * kPointScale, shown);
  } else if (const ui::Json* tool = target.find("tool")) {
    const ui::Rect box = rect(dropdown(tool->stringOr(tool->dump())));
    position = {box.left + 16, box.center().dy};
  } else if (const ui::Json* mode = target.find("mode")) {
    const AppLocalizations& texts = workspace().editor().localizations();
    // Every value other than "annotation" means the content mode.
    const ModeLabel label = mode->isString() && mode->asString() == "annotation" ? ModeLabel::annotation : ModeLabel::content;
    // Searches by the label in the current language, so the same scene works in each localization.
    // Keeping to the title bar avoids the same words elsewhere in the window.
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
  // The offset applies to every kind of target: "global" [100, 40] with "dx" 8 gives (108, 40).
  return position + Offset{target["dx"].doubleOr(0), target["dy"].doubleOr(0)};
}

// Views

std::vector<ui::Element*> StoreScene::find(const ViewTest& test, const ViewTest& under) {
  // Without a root element nothing is found, which callers treat like a view that hasn't appeared
  // yet.
  ui::Element* root = ui::windowRootElement();
  if (!root) return {};
  return ui::findViews(*root, [&](const ui::Element& e) {
    if (!test(e)) return false;
    // `under` may be empty, meaning anywhere, and the view itself counts as well as its ancestors.
    if (!under || under(e)) return true;
    bool inside = false;
    e.visitAncestorElements([&](ui::Element& ancestor) {
      inside = under(ancestor);
      // Returning false stops the climb at the first ancestor that matches.
      return !inside;
    });
    return inside;
  });
}

// The whole text must match exactly. If several views show it, the last one in search order is
// taken.
ui::Element& StoreScene::text(const std::string& text, const ViewTest& under) {
  const std::vector<ui::Element*> views =
      find([&](const ui::Element& e) { return ui::isPlainTextView(e) && ui::viewText(e) == text; }, under);
  if (views.empty()) throw SceneError("界面上没有「" + text + "」");
  return *views.back();
}

// A view can be in the tree before it has been laid out. Throwing then lets resolve() try again
// until it has a rectangle.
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
  // This must be spelled just like the identifier the mode bar gives its buttons: the annotation
  // mode's name, an underscore and the type's label, not its key.
  const std::string name = std::string(Mode::kAnnotation) + "_" + elementType(typeName).label;
  const std::vector<ui::Element*> buttons = find([&](const ui::Element& e) {
    const auto* button = dynamic_cast<const ModebarDropdownButton*>(&e.widget());
    return button && button->props.identifier == name;
  });
  if (buttons.empty()) throw SceneError("模式栏上没有 " + name);
  return *buttons.front();
}

}  // namespace vellora
