/*
 * Drives one window's frames and keeps the element tree attached to the RenderView. Requests from
 * the build owner, the pipeline owner and frame callbacks meet in scheduleFrame, which asks the
 * engine once until drawFrame begins. drawFrame then runs animation callbacks, microtasks, build,
 * layout, paint and post-frame callbacks in that order, each step working on what the previous one
 * left. A new root widget waits in _pendingRoot until the build phase, where RootElement mounts or
 * updates it.
 */
#include "toolkit/widgets/binding.h"

#include <exception>

#include "toolkit/base/errors.h"
#include "toolkit/base/event_loop.h"

namespace ui {

namespace {
// Wraps the application's widget so that RootElement has a widget of its own to hold and compare
// against on update.
class RootWidget : public Widget {
public:
  explicit RootWidget(WidgetRef child) : child(std::move(child)) {}
  const WidgetRef child;
  std::unique_ptr<Element> createElement() const override;
};
}  // namespace

// The top of the element tree: places its child's render object into the RenderView.
class RootElement : public Element {
public:
  explicit RootElement(RenderView& view) : _view(view) {}
  // The owner and widget must be set before mounting, and the child is built last, under a mounted
  // parent. The casts here and in replace() rely on attachRootWidget wrapping every root in a
  // RootWidget.
  void start(BuildOwner& owner, WidgetRef widget) {
    _owner = &owner;
    _widget = std::move(widget);
    mount(nullptr);
    updateChild(_child, static_cast<const RootWidget&>(*_widget).child);
    syncRenderChildren();
  }
  void replace(WidgetRef widget) {
    update(widget);
    updateChild(_child, static_cast<const RootWidget&>(*_widget).child);
    syncRenderChildren();
  }
  // The child is removed first so that finalizeTree can dispose of it while this element is still
  // mounted.
  void stop() {
    if (_child) removeChild(std::move(_child));
    _owner->finalizeTree();
    unmount();
  }
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    if (_child) visitor(*_child);
  }
  Element* renderChildCarrier() const override { return _child.get(); }

protected:
  bool hostsRenderChildren() const override { return true; }
  void syncRenderChildren() override {
    // A child without a render object leaves the view with an empty list.
    RenderObject* r = _child ? _child->findRenderObject() : nullptr;
    _view.setChildren(r ? std::vector<RenderObject*>{r} : std::vector<RenderObject*>{});
  }

private:
  RenderView& _view;
  std::unique_ptr<Element> _child;
};

// drawFrame constructs the RootElement directly, because it needs the RenderView, which this
// widget does not hold.
std::unique_ptr<Element> RootWidget::createElement() const { return nullptr; }

WidgetsBinding::WidgetsBinding(ViewConfiguration configuration) : _view(configuration) {
  _pipelineOwner.onNeedVisualUpdate = [this] { scheduleFrame(); };
  _buildOwner.onBuildScheduled = [this] { scheduleFrame(); };
  _buildOwner.binding = this;
  _pipelineOwner.setRootNode(&_view);
}

WidgetsBinding::~WidgetsBinding() {
  // The hooks are cleared first so that tearing down the tree cannot request another frame. The
  // root goes before the view is detached from the pipeline.
  _pipelineOwner.onNeedVisualUpdate = nullptr;
  _buildOwner.onBuildScheduled = nullptr;
  if (_root) _root->stop();
  _root.reset();
  _pipelineOwner.setRootNode(nullptr);
}

WidgetsBinding& WidgetsBinding::of(const BuildContext& context) {
  if (!context.owner() || !context.owner()->binding) throw StateError("element is not in a window's tree");
  return *context.owner()->binding;
}

Element* WidgetsBinding::rootElement() const { return _root.get(); }

void WidgetsBinding::attachRootWidget(WidgetRef root) {
  // A second call before the next frame replaces the waiting root, so only the last one is built.
  _pendingRoot = std::make_shared<const RootWidget>(std::move(root));
  scheduleFrame();
}

void WidgetsBinding::setConfiguration(const ViewConfiguration& configuration) { _view.setConfiguration(configuration); }

void WidgetsBinding::scheduleFrame() {
  if (_frameScheduled) return;
  _frameScheduled = true;
  if (onFrameRequested) onFrameRequested();
}

int WidgetsBinding::scheduleFrameCallback(FrameCallback callback) {
  int id = _nextCallbackId++;
  _frameCallbacks.emplace(id, std::move(callback));
  scheduleFrame();
  return id;
}

void WidgetsBinding::cancelFrameCallback(int id) { _frameCallbacks.erase(id); }

std::optional<Duration> WidgetsBinding::currentFrameTimestamp() const {
  // The timestamp is offered only from the animation callbacks through paint.
  if (_phase == SchedulerPhase::idle || _phase == SchedulerPhase::postFrameCallbacks) return std::nullopt;
  return _frameTimestamp;
}

void WidgetsBinding::addPostFrameCallback(FrameCallback callback) { _postFrameCallbacks.push_back(std::move(callback)); }

void WidgetsBinding::drawFrame(Duration timestamp) {
  // Returns the phase to idle on every way out, exceptions included.
  struct PhaseReset {
    SchedulerPhase& phase;
    ~PhaseReset() { phase = SchedulerPhase::idle; }
  } reset{_phase};
  // Cleared before any callback runs, so a request made during this frame asks for another one.
  _frameScheduled = false;
  _frameTimestamp = timestamp;
  ++_frameCount;

  _phase = SchedulerPhase::transientCallbacks;
  // The batch is moved out first, so a callback that registers itself again runs next frame and
  // not in this loop. The map's order runs them by ascending id.
  auto callbacks = std::move(_frameCallbacks);
  _frameCallbacks.clear();
  for (auto& [id, cb] : callbacks) cb(timestamp);

  // What the animation callbacks started (completed futures, resumed coroutines) runs before the build.
  _phase = SchedulerPhase::midFrameMicrotasks;
  if (EventLoop* loop = EventLoop::current()) loop->drainMicrotasks();

  _phase = SchedulerPhase::persistentCallbacks;
  // A failing build is reported after the frame: what did build is still laid out and painted.
  std::exception_ptr buildError;
  try {
    _buildOwner.buildScope([this] {
      if (!_pendingRoot) return;
      // Taken out before building, so a root attached during the build stays pending for the next
      // frame.
      WidgetRef root = std::move(_pendingRoot);
      _pendingRoot = nullptr;
      if (!_root) {
        _root = std::make_unique<RootElement>(_view);
        _root->start(_buildOwner, std::move(root));
      } else {
        _root->replace(std::move(root));
      }
    });
  } catch (...) {
    buildError = std::current_exception();
  }
  // Elements removed in build or in layout (built in layout) go at the end of both.
  try {
    _pipelineOwner.flushLayout();
  } catch (...) {
    // A layout error still disposes of removed elements, but skips paint and leaves the post-frame
    // callbacks queued.
    _buildOwner.finalizeTree();
    throw;
  }
  _buildOwner.finalizeTree();
  // With nothing to paint, the last image stays and only the frame count has grown.
  if (_pipelineOwner.needsPaint()) {
    _lastFrame = _view.compositeFrame();
    ++_paintCount;
  }

  _phase = SchedulerPhase::postFrameCallbacks;
  auto post = std::move(_postFrameCallbacks);
  _postFrameCallbacks.clear();
  for (auto& cb : post) cb(timestamp);
  if (buildError) std::rethrow_exception(buildError);
}

}  // namespace ui
