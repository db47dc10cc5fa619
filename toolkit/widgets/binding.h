// Runs one window's frames: the element tree, the render tree under a RenderView, and the
// phases of a frame (animation callbacks, build, layout, paint, post-frame callbacks).
// The engine asks it for a frame when it requests one; tests pump it by hand.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "toolkit/animation/ticker.h"
#include "toolkit/base/clock.h"
#include "toolkit/rendering/render_view.h"
#include "toolkit/widgets/element.h"

namespace ui {

enum class SchedulerPhase { idle, transientCallbacks, midFrameMicrotasks, persistentCallbacks, postFrameCallbacks };

class RootElement;

class WidgetsBinding : public FrameScheduler {
public:

  explicit WidgetsBinding(ViewConfiguration configuration = {});
  ~WidgetsBinding() override;
  WidgetsBinding(const WidgetsBinding&) = delete;
  WidgetsBinding& operator=(const WidgetsBinding&) = delete;

  // The binding of the tree `context` belongs to.
  static WidgetsBinding& of(const BuildContext& context);

  // Shows `root` in the window (updating the previous root) from the next frame on.
  void attachRootWidget(WidgetRef root);
  void setConfiguration(const ViewConfiguration& configuration);
  const ViewConfiguration& configuration() const { return _view.configuration(); }

  // Called when a frame is needed; the engine then calls drawFrame.
  std::function<void()> onFrameRequested;
  void scheduleFrame();
  bool hasScheduledFrame() const { return _frameScheduled; }

  // Runs at the start of the next frame (animation tickers). Returns an id for cancelling.
  int scheduleFrameCallback(FrameCallback callback) override;
  void cancelFrameCallback(int id) override;
  std::optional<Duration> currentFrameTimestamp() const override;
  // Runs once, after the next frame is painted.
  void addPostFrameCallback(FrameCallback callback);
  SchedulerPhase schedulerPhase() const { return _phase; }

  // One frame; paints into lastFrame() when anything needs painting.
  void drawFrame(Duration timestamp);
  const Image& lastFrame() const { return _lastFrame; }
  // Where the last painted frame changed, in pixels, and how many frames painted anything.
  const std::vector<PixelRect>& lastDamage() const { return _view.lastDamage(); }
  int paintCount() const { return _paintCount; }
  int frameCount() const { return _frameCount; }

  HitTestResult hitTest(Offset windowPosition) { return _view.hitTestAt(windowPosition); }
  RenderView& renderView() { return _view; }
  BuildOwner& buildOwner() { return _buildOwner; }
  PipelineOwner& pipelineOwner() { return _pipelineOwner; }
  Element* rootElement() const;

private:
  PipelineOwner _pipelineOwner;
  BuildOwner _buildOwner;
  RenderView _view;
  std::unique_ptr<RootElement> _root;
  WidgetRef _pendingRoot;  // attached in the next frame's build phase
  SchedulerPhase _phase = SchedulerPhase::idle;
  Duration _frameTimestamp{0};
  bool _frameScheduled = false;
  std::map<int, FrameCallback> _frameCallbacks;
  int _nextCallbackId = 1;
  std::vector<FrameCallback> _postFrameCallbacks;
  Image _lastFrame;
  int _frameCount = 0;
  int _paintCount = 0;
};

}  // namespace ui
