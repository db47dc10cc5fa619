// The engine's side of a text block as the module mirrors it: glyphs (one per UTF-16 code unit)
// with styles and advances, lines, word boundaries, alignment and the style of an empty block,
// rebuilt from the engine's paragraph replies; and the queue that sends local edits as "/Edit",
// one at a time and in order, each reply applied before the next edit leaves.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/geometry.h"
#include "app/message/native_message.h"
#include "app/pdf/para/para_delta.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"
#include "toolkit/painting/text_painter.h"

namespace vellora {

// A paragraph message's reply counts as failed when empty, "_success" false or holding "_error".
bool paraReplySucceeded(const NativeMessage& reply);

// What a backend needs of its paragraph.
class ParaBackendOwner {
public:
  virtual ~ParaBackendOwner() = default;
  // Sends a paragraph message for the block ("id" and "pageId" added) and waits for the reply.
  virtual ui::Future<NativeMessage> postMessage(ui::Json message) = 0;
  // The block's rectangle, page coordinates.
  virtual Rect blockRect() const = 0;
  virtual void setBlockRect(const Rect& rect) = 0;
  virtual double getZoom() const = 0;
};

struct ParaChar {
  int code = 0;
  int style = 0;
  double advance = 0;  // page units
  // Set by the layout of the last reply; none for a glyph that no line covers.
  std::optional<Rect> rect;
  int line = -1;  // index into the backend's lines
};

struct ParaLineMetrics {
  int start = 0;
  int end = 0;  // exclusive
  double left = 0;
  double height = 0;
  double ascent = 0;
  double leading = 0;
  Rect rect;                  // page coordinates
  Rect rectIncludingLeading;  // the same, extended down by the leading
  std::string toString() const;
};

class ParaBackend : public ui::ChangeNotifier, public std::enable_shared_from_this<ParaBackend> {
public:
  static constexpr ui::Duration kIdlePoll = std::chrono::milliseconds(50);

  // `ownerAlive` turns false when the owner goes; a drain still running then stops.
  ParaBackend(ParaBackendOwner& owner, std::shared_ptr<bool> ownerAlive);

  bool inited() const { return _inited; }
  bool loading() const { return _loading; }
  bool busy() const { return _busy; }
  std::size_t queuedTasks() const { return _tasks.size(); }
  const std::vector<ParaChar>& glyphs() const { return _glyphs; }
  const std::vector<ParaLineMetrics>& lines() const { return _lines; }
  const std::vector<int>& wordBoundaries() const { return _wordBoundaries; }
  int beginningStyle() const { return _beginningStyle; }
  const std::string& alignment() const { return _alignment; }

  // The first load ("/LoadData"), outside the queue; nothing once inited.
  ui::Future<void> init();
  // Queues an edit; on an idle queue its "/Edit" has left when this returns.
  void push(ParaLocalDelta delta);
  // Queues a callback that runs once every task queued before has finished.
  void call(std::function<void()> callback, std::string debugLabel = "");
  // The glyphs once every edit queued before has been applied.
  ui::Future<std::vector<ParaChar>> chars();
  // Completes when neither a load nor a drain runs, however long the engine takes.
  ui::Future<void> waitUntilIdle();
  // One paragraph reply, applied at once.
  void applyReplyDelta(const ui::Json& reply);

  std::u16string text() const;
  // Editor space: from the block's top-left corner, page units times the zoom.
  std::vector<ui::TextBox> getBoxesForRange(int start, int end) const;
  ui::TextPosition getPositionForOffset(Offset editorPoint) const;
  ui::TextRange getWordBoundary(ui::TextPosition position) const;
  ui::TextRange getLineBoundary(ui::TextPosition position) const;
  double getPreferredLineHeight(ui::TextSelection selection) const;
  double alphabeticBaseline() const { return _baseline * _owner.getZoom(); }
  double ideographicBaseline() const { return _baseline * _owner.getZoom(); }
  // The line's end before a final line feed or carriage return.
  int endExcludingNewline(const ParaLineMetrics& line) const;

private:
  struct CallbackTask {
    std::function<void()> callback;
    std::string debugLabel;
  };
  using Task = std::variant<ParaLocalDelta, CallbackTask>;
  static std::string taskToString(const Task& task);

  void enqueue(Task task);
  static ui::Future<void> eatTasks(std::shared_ptr<ParaBackend> self);
  static ui::Future<void> load(std::shared_ptr<ParaBackend> self);
  static ui::Future<void> idle(std::shared_ptr<ParaBackend> self);
  void handleDeltaReply(const NativeMessage& reply);
  void applyDelta(const ui::Json& delta);
  void normalize();
  Rect toEditor(const Rect& page) const;

  ParaBackendOwner& _owner;
  std::shared_ptr<bool> _ownerAlive;
  bool _inited = false;
  bool _loading = false;
  bool _busy = false;
  std::vector<ParaLineMetrics> _lines;
  std::vector<ParaChar> _glyphs;
  std::vector<int> _wordBoundaries;
  int _beginningStyle = 0;
  std::string _alignment = "left";
  std::deque<Task> _tasks;
  ui::Future<void> _load;
  double _baseline = 0;
};

}  // namespace vellora
