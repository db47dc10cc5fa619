/*
 * Keeps a local copy of one text block's glyphs and lines in step with the engine, and answers the
 * editor's layout questions from it. Edits and callbacks enter one queue through enqueue, and
 * eatTasks drains it; a successful reply passes through handleDeltaReply to applyReplyDelta, which
 * splices the glyphs, lays the lines out again and then notifies listeners. The first load shares
 * that reply path but skips the queue. The drain and the load keep the backend alive through a
 * shared pointer but hold the owner only by reference, so they check _ownerAlive after an awaited
 * reply.
 */
#include "app/pdf/para/para_backend.h"

#include <algorithm>
#include <stdexcept>

#include "app/base/json_ex.h"
#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/pdf/pdf_channel.h"

namespace vellora {
namespace {

constexpr const char* kTag = "ParaBackend";

// Entries that are not integers are dropped, so the result can be shorter than the array;
// numbersOf keeps the length by putting 0 in their place.
std::vector<int> intsOf(const ui::Json& value) {
  std::vector<int> out;
  if (!value.isArray()) return out;
  for (const ui::Json& item : value.asArray()) {
    if (item.isInt()) out.push_back(static_cast<int>(item.asInt()));
  }
  return out;
}

std::vector<double> numbersOf(const ui::Json& value) {
  std::vector<double> out;
  if (!value.isArray()) return out;
  for (const ui::Json& item : value.asArray()) out.push_back(item.doubleOr(0));
  return out;
}

// Made outside the coroutines, and named before each co_await: GCC mishandles braced lists of
// literals and temporaries in a coroutine's awaited expression.
ui::Json paraEditMessage(const std::string& name, std::optional<ui::Json> command) {
  ui::Json message = ui::Json::object({{"_name", name}});
  if (command) message.set("command", std::move(*command));
  return message;
}

int intOrZero(const ui::Json& value) { return static_cast<int>(value.intOr(0)); }

}  // namespace

bool paraReplySucceeded(const NativeMessage& reply) { return replySucceeded(reply) && !reply.map().contains("_error"); }

std::string ParaLineMetrics::toString() const {
  return std::to_string(start) + "~" + std::to_string(end) + ", left: " + formatDouble(left) +
         ", height: " + formatDouble(height) + ", " + rectToString(rect);
}

ParaBackend::ParaBackend(ParaBackendOwner& owner, std::shared_ptr<bool> ownerAlive)
    : _owner(owner), _ownerAlive(std::move(ownerAlive)) {}

std::string ParaBackend::taskToString(const Task& task) {
  if (const auto* callback = std::get_if<CallbackTask>(&task)) return "CALLBACK/" + callback->debugLabel;
  return paraDeltaToString(std::get<ParaLocalDelta>(task));
}

void ParaBackend::push(ParaLocalDelta delta) { enqueue(std::move(delta)); }

void ParaBackend::call(std::function<void()> callback, std::string debugLabel) {
  enqueue(CallbackTask{std::move(callback), std::move(debugLabel)});
}

ui::Future<std::vector<ParaChar>> ParaBackend::chars() {
  ui::Completer<std::vector<ParaChar>> done;
  // The captured `this` stays valid because the queue belongs to this backend and a running drain
  // holds a shared pointer to it.
  call([this, done] { done.complete(_glyphs); }, "chars");
  return done.future();
}

void ParaBackend::enqueue(Task task) {
  Logger::debug(">>>>>>>>> PUSH: " + taskToString(task), kTag);
  _tasks.push_back(std::move(task));
  // A running drain picks up the new task itself; a second drain would let two edits be under way
  // at once.
  if (!_busy) ui::unawaited(eatTasks(shared_from_this()));
}

ui::Future<void> ParaBackend::eatTasks(std::shared_ptr<ParaBackend> self) {
  // Set before the first co_await, so a push made while this drain waits or runs a callback only
  // appends.
  self->_busy = true;
  try {
    while (!self->_tasks.empty() && *self->_ownerAlive) {
      // Taken off the queue before it runs, so a task that throws is not tried again when a later
      // push resumes the queue.
      Task task = std::move(self->_tasks.front());
      self->_tasks.pop_front();
      Logger::debug("<<<<<<<<<< POP: " + taskToString(task), kTag);
      if (auto* callback = std::get_if<CallbackTask>(&task)) {
        callback->callback();
        continue;
      }
      const ParaLocalDelta& delta = std::get<ParaLocalDelta>(task);
      // A selection change has no command: it sends nothing but still keeps its place in the
      // order.
      if (std::optional<ui::Json> command = paraEditCommand(delta)) {
        ui::Json request = paraEditMessage("/Edit", std::move(command));
        NativeMessage reply = co_await self->_owner.postMessage(std::move(request));
        // The owner may have gone during the wait, and its reference must not be used after that.
        if (!*self->_ownerAlive) break;
        self->handleDeltaReply(reply);
      }
      Logger::debug("SYNCED: " + taskToString(task), kTag);
    }
  } catch (...) {
    // The rest stays queued; the next push drains on from it.
    Logger::captureException(std::current_exception(), StackTrace::current());
  }
  self->_busy = false;
}

ui::Future<void> ParaBackend::waitUntilIdle() { return idle(shared_from_this()); }

ui::Future<void> ParaBackend::idle(std::shared_ptr<ParaBackend> self) {
  // A slow engine is waited for: what the caller decides must see every queued edit applied.
  while (self->_loading || self->_busy) co_await ui::delay(kIdlePoll);
}

ui::Future<void> ParaBackend::init() {
  if (_inited) return ui::Future<void>::value();
  // One "/LoadData" at a time: a second caller waits for the first.
  if (!_loading) _load = load(shared_from_this());
  return _load;
}

ui::Future<void> ParaBackend::load(std::shared_ptr<ParaBackend> self) {
  // True before the first wait, so an init that comes meanwhile gets the same future.
  self->_loading = true;
  try {
    ui::Json request = paraEditMessage("/LoadData", std::nullopt);
    NativeMessage reply = co_await self->_owner.postMessage(std::move(request));
    if (*self->_ownerAlive) self->handleDeltaReply(reply);
    self->_loading = false;
    self->_inited = true;
  } catch (...) {
    // Not inited: the next init loads again.
    self->_loading = false;
    Logger::captureException(std::current_exception(), StackTrace::current());
  }
}

// A reply that reports failure is logged and leaves the mirror as it was, and the drain moves on
// to the next edit. A successful reply whose "data" is not an object throws instead, which ends
// the drain or the load in its catch.
void ParaBackend::handleDeltaReply(const NativeMessage& reply) {
  if (!paraReplySucceeded(reply)) {
    const StackTrace stack = StackTrace::current();
    Logger::captureException(GenericError("********* FAILED *********\n" + stack.toString()), stack);
    return;
  }
  const ui::Json& data = reply["data"];
  if (!data.isObject()) throw std::runtime_error("the paragraph reply's \"data\" is not an object: " + reply.toString());
  applyReplyDelta(data);
}

void ParaBackend::applyReplyDelta(const ui::Json& reply) {
  const ui::Json& props = reply["props"];
  if (!props.isObject()) {
    Logger::warn("[para] 回复里没有 props,跳过: " + reply.dump());
    return;
  }
  // The rectangle goes to the owner before normalize, which reads it back as the origin of the
  // layout.
  if (*_ownerAlive) _owner.setBlockRect(JSONRect::fromJSON(props["rect"]));
  const ui::Json& para = reply["para"];
  if (para.isObject()) {
    if (para["inited"].isBool()) _inited = para["inited"].asBool();
    const std::string alignment = para["alignment"].stringOr("");
    if (alignment == "left" || alignment == "center" || alignment == "right") _alignment = alignment;
    if (para["beginningStyle"].isInt()) _beginningStyle = static_cast<int>(para["beginningStyle"].asInt());
    const ui::Json& delta = para["delta"];
    // Without a delta the text and lines stay, but normalize still runs because the block may have
    // moved.
    if (delta.isObject() && !delta.empty()) applyDelta(delta);
  }
  normalize();
  notifyListeners();
}

// Deletes first and then inserts, so insertStart counts in the text left after the deletion.
// Deleting 1..3 from "abcde" leaves "ade", and codes at insertStart 1 go between "a" and "d".
// Glyphs are patched, while lines and word boundaries are replaced whole, so a delta has to carry
// the full lists of both.
void ParaBackend::applyDelta(const ui::Json& delta) {
  if (delta["type"].stringOr("") == "FULL") {
    _glyphs.clear();
  } else {
    const int n = static_cast<int>(_glyphs.size());
    const int deleteStart = intOrZero(delta["deleteStart"]), deleteEnd = intOrZero(delta["deleteEnd"]);
    // Forces the range into the glyphs held: with 6 glyphs, 4..9 becomes 4..6 and is logged. An
    // end before the start is raised to it, so 4..2 becomes 4..4 and deletes nothing.
    const int s = std::clamp(deleteStart, 0, n), e = std::clamp(deleteEnd, s, n);
    if (s != e) {
      if (s != deleteStart || e != deleteEnd) {
        Logger::warn("[para] 删除区间越界,已钳制: " + std::to_string(deleteStart) + ".." + std::to_string(deleteEnd) +
                     " -> " + std::to_string(s) + ".." + std::to_string(e) + " (length: " + std::to_string(n) + ")");
      }
      _glyphs.erase(_glyphs.begin() + s, _glyphs.begin() + e);
    }
  }

  const ui::Json& chars = delta["chars"];
  const std::vector<int> codes = intsOf(chars["codes"]), styles = intsOf(chars["styles"]);
  const std::vector<double> advances = numbersOf(chars["advances"]);
  if (!codes.empty()) {
    // The three arrays run in parallel, one entry per glyph, so 3 codes, 3 styles and 2 advances
    // insert 2 glyphs.
    const std::size_t k = std::min({codes.size(), styles.size(), advances.size()});
    if (k < codes.size()) {
      Logger::warn("[para] 插入的三个数组长度不一致: codes=" + std::to_string(codes.size()) +
                   " styles=" + std::to_string(styles.size()) + " advances=" + std::to_string(advances.size()));
    }
    const int p = std::clamp(intOrZero(delta["insertStart"]), 0, static_cast<int>(_glyphs.size()));
    std::vector<ParaChar> inserted(k);
    for (std::size_t i = 0; i < k; ++i) inserted[i] = ParaChar{codes[i], styles[i], advances[i], std::nullopt, -1};
    _glyphs.insert(_glyphs.begin() + p, inserted.begin(), inserted.end());
  }

  // From here until normalize runs, the line numbers stored in the glyphs may not fit this list.
  _lines.clear();
  if (const ui::Json& lines = delta["lines"]; lines.isArray()) {
    for (const ui::Json& item : lines.asArray()) {
      if (!item.isObject()) continue;
      ParaLineMetrics line;
      line.start = intOrZero(item["start"]);
      line.end = intOrZero(item["end"]);
      line.left = item["left"].doubleOr(0);
      line.height = item["height"].doubleOr(0);
      line.ascent = item["ascent"].doubleOr(0);
      line.leading = item["leading"].doubleOr(0);
      _lines.push_back(line);
    }
  }
  _wordBoundaries = intsOf(delta["wordBoundaries"]);
}

// Derives the rectangles from line metrics and advances: lines stack down from the block's top,
// and glyphs run right from the line's left offset. For a block at left 50, top 100 and a line
// with left 4, height 12, leading 3 and advances 6 and 5, the glyphs span x 54 to 60 and 60 to 65,
// and the next line starts at y 115.
void ParaBackend::normalize() {
  // Old positions are cleared first because the new lines need not cover every glyph.
  for (ParaChar& glyph : _glyphs) {
    glyph.rect.reset();
    glyph.line = -1;
  }
  const Rect block = *_ownerAlive ? _owner.blockRect() : Rect();
  double y = block.top;
  const int count = static_cast<int>(_glyphs.size());
  for (std::size_t index = 0; index < _lines.size(); ++index) {
    ParaLineMetrics& line = _lines[index];
    const double x0 = block.left + line.left;
    double x = x0;
    for (int j = std::max(line.start, 0); j < line.end && j < count; ++j) {
      ParaChar& glyph = _glyphs[j];
      glyph.rect = Rect{x, y, x + glyph.advance, y + line.height};
      glyph.line = static_cast<int>(index);
      x += glyph.advance;
    }
    line.rect = Rect{x0, y, x, y + line.height};
    line.rectIncludingLeading = Rect{x0, y, x, y + line.height + line.leading};
    y += line.height + line.leading;
  }
  _baseline = _lines.empty() ? 0 : _lines.front().ascent;
}

std::u16string ParaBackend::text() const {
  std::u16string out;
  out.reserve(_glyphs.size());
  for (const ParaChar& glyph : _glyphs) out.push_back(static_cast<char16_t>(glyph.code));
  return out;
}

// With the block's left at 50 and a zoom of 2, a page rectangle from x 54 to 65 becomes 8 to 30.
Rect ParaBackend::toEditor(const Rect& page) const {
  const Rect block = _owner.blockRect();
  const double zoom = _owner.getZoom();
  const double left = (page.left - block.left) * zoom, top = (page.top - block.top) * zoom;
  return Rect{left, top, left + page.width() * zoom, top + page.height() * zoom};
}

std::vector<ui::TextBox> ParaBackend::getBoxesForRange(int start, int end) const {
  start = std::max(start, 0);
  int first = -1, last = -1;
  for (std::size_t i = 0; i < _lines.size(); ++i) {
    const ParaLineMetrics& line = _lines[i];
    if (line.start <= start && start < line.end) first = static_cast<int>(i);
    if (line.start < end && end <= line.end) last = static_cast<int>(i);
  }
  std::vector<ui::TextBox> boxes;
  if (first < 0 || last < 0) return boxes;
  const int count = static_cast<int>(_glyphs.size());
  for (int i = first; i <= last; ++i) {
    const ParaLineMetrics& line = _lines[i];
    std::optional<Rect> box;
    if (line.start >= start && line.end <= end) {
      box = line.rect;
    } else {
      for (int j = std::max(start, line.start); j < std::min(end, line.end) && j < count; ++j) {
        if (!_glyphs[j].rect) continue;
        box = box ? box->expandToInclude(*_glyphs[j].rect) : *_glyphs[j].rect;
      }
    }
    if (!box) continue;
    const Rect r = toEditor(*box);
    boxes.push_back(ui::TextBox{r.left, r.top, r.right, r.bottom, ui::TextDirection::ltr});
  }
  return boxes;
}

// Undoes toEditor's mapping, then looks for the line, leading included, and the glyph under the
// point. The left half of a glyph puts the caret before it, the right half after it: for glyph 3
// spanning x 54 to 60, x 56 gives offset 3 and x 58 gives 4.
ui::TextPosition ParaBackend::getPositionForOffset(Offset editorPoint) const {
  const Rect block = _owner.blockRect();
  const double zoom = _owner.getZoom();
  const double x = editorPoint.dx / zoom + block.left, y = editorPoint.dy / zoom + block.top;
  for (const ParaLineMetrics& line : _lines) {
    if (!(line.rectIncludingLeading.top <= y && y <= line.rectIncludingLeading.bottom)) continue;
    const int count = static_cast<int>(_glyphs.size());
    for (int j = std::max(line.start, 0); j < line.end && j < count; ++j) {
      const std::optional<Rect>& r = _glyphs[j].rect;
      if (!r || !(r->left <= x && x < r->right && r->top <= y && y < r->bottom + line.leading)) continue;
      if (x <= r->center().dx) return {j, ui::TextAffinity::downstream};
      // Upstream ties the caret to the glyph just hit, so at a line wrap it stays at the end of
      // this line.
      return {j + 1, ui::TextAffinity::upstream};
    }
    // No glyph was hit on this line: the caret goes before a closing line break, since the offset
    // after it belongs to the next line.
    return {endExcludingNewline(line), ui::TextAffinity::upstream};
  }
  if (y >= block.bottom) return {static_cast<int>(_glyphs.size()), ui::TextAffinity::downstream};
  return {0, ui::TextAffinity::downstream};
}

// The scan stops at the first boundary beyond the offset, so the list must ascend. With 0, 5, 6,
// 11, offset 7 gives 6..11 and offset 5 gives 5..6; offset 11 has no boundary beyond it and gives
// 11..11.
ui::TextRange ParaBackend::getWordBoundary(ui::TextPosition position) const {
  const int o = position.offset;
  ui::TextRange range{o, o};
  for (int boundary : _wordBoundaries) {
    if (boundary <= o) {
      range.start = boundary;
    } else {
      range.end = boundary;
      break;
    }
  }
  return range;
}

// An offset where one line ends and the next starts counts as the next line's, whatever the
// affinity. An offset at or past the last line's end gets the empty range.
ui::TextRange ParaBackend::getLineBoundary(ui::TextPosition position) const {
  for (const ParaLineMetrics& line : _lines) {
    if (line.start <= position.offset && position.offset < line.end) return {line.start, endExcludingNewline(line)};
  }
  return ui::TextRange::empty();
}

int ParaBackend::endExcludingNewline(const ParaLineMetrics& line) const {
  const int last = line.end - 1;
  if (line.end > line.start && last >= 0 && last < static_cast<int>(_glyphs.size())) {
    const int code = _glyphs[last].code;
    if (code == 10 || code == 13) return last;
  }
  return line.end;
}

// Uses the line of the glyph that follows the selection's base. At the end of the text there is no
// such glyph, so the first line's height stands in, or 0 without lines.
double ParaBackend::getPreferredLineHeight(ui::TextSelection selection) const {
  const double zoom = _owner.getZoom();
  const int base = selection.baseOffset;
  if (base >= 0 && base < static_cast<int>(_glyphs.size()) && _glyphs[base].line >= 0) {
    return _lines[_glyphs[base].line].height * zoom;
  }
  return _lines.empty() ? 0 : _lines.front().height * zoom;
}

}  // namespace vellora
