// Recogniser bases. A recogniser hears of a new pointer through addPointer (from a listener at
// pointer-down), joins that pointer's arena and follows its events through the pointer router
// until the sequence ends.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "toolkit/base/event_loop.h"
#include "toolkit/gestures/binding.h"
#include "toolkit/gestures/constants.h"

namespace ui {

class GestureRecognizer : public GestureArenaMember {
public:
  // Only these device kinds are followed; all when none are given.
  explicit GestureRecognizer(DeviceKinds supportedDevices = {});
  ~GestureRecognizer() override;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // A pointer went down (or a pan-zoom started) on this recogniser's area.
  void addPointer(const PointerEvent& event);
  void addPointerPanZoom(const PointerEvent& event);
  virtual bool isPointerAllowed(const PointerEvent& event) const;

  GestureBinding& binding() const { return *_binding; }

protected:
  virtual void addAllowedPointer(const PointerEvent& event) { (void)event; }
  virtual void addAllowedPointerPanZoom(const PointerEvent& event) { (void)event; }
  virtual void handleNonAllowedPointer(const PointerEvent& event) { (void)event; }
  PointerDeviceKind kindForPointer(int pointer) const;
  // One-shot timers on the recogniser's loop, cancelled with it.
  TimerId startTimer(Duration delay, std::function<void()> fn);
  void stopTimer(TimerId& id);

private:
  GestureBinding* _binding;
  EventLoop* _loop;
  DeviceKinds _supportedDevices;
  std::map<int, PointerDeviceKind> _pointerKinds;
  std::set<TimerId> _timers;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Follows one sequence of pointers at a time: joins each tracked pointer's arena and resolves
// them together.
class OneSequenceGestureRecognizer : public GestureRecognizer {
public:
  using GestureRecognizer::GestureRecognizer;
  ~OneSequenceGestureRecognizer() override;

  void acceptGesture(int pointer) override { (void)pointer; }
  void rejectGesture(int pointer) override { (void)pointer; }

protected:
  virtual void handleEvent(const PointerEvent& event) = 0;
  virtual void didStopTrackingLastPointer(int pointer) = 0;
  // Resolves every arena this recogniser is in.
  virtual void resolve(GestureDisposition disposition);
  void resolvePointer(int pointer, GestureDisposition disposition);
  void startTrackingPointer(int pointer, const Matrix4& transform = {});
  void stopTrackingPointer(int pointer);
  void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);
  const std::set<int>& trackedPointers() const { return _tracked; }

private:
  std::map<int, GestureArenaEntry> _entries;
  std::set<int> _tracked;
};

enum class GestureRecognizerState { ready, possible, defunct };

// Follows the first pointer of a sequence (the primary one) and gives up when it moves too far;
// may act on a deadline after the press.
class PrimaryPointerGestureRecognizer : public OneSequenceGestureRecognizer {
public:
  struct Config {
    std::optional<Duration> deadline;
    std::optional<double> preAcceptSlopTolerance = kTouchSlop;
    std::optional<double> postAcceptSlopTolerance = kTouchSlop;
    DeviceKinds supportedDevices;
  };
  explicit PrimaryPointerGestureRecognizer(Config config);
  ~PrimaryPointerGestureRecognizer() override;

  GestureRecognizerState state() const { return _state; }
  std::optional<int> primaryPointer() const { return _primaryPointer; }
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

protected:
  void addAllowedPointer(const PointerEvent& event) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;
  virtual void handlePrimaryPointer(const PointerEvent& event) = 0;
  virtual void didExceedDeadline() {}
  Offset initialGlobalPosition() const { return _initialGlobal; }
  Offset initialLocalPosition() const { return _initialLocal; }
  void setPreAcceptSlopTolerance(std::optional<double> v) { _config.preAcceptSlopTolerance = v; }
  void setPostAcceptSlopTolerance(std::optional<double> v) { _config.postAcceptSlopTolerance = v; }

private:
  Config _config;
  GestureRecognizerState _state = GestureRecognizerState::ready;
  std::optional<int> _primaryPointer;
  Offset _initialGlobal;
  Offset _initialLocal;
  bool _gestureAccepted = false;
  TimerId _timer = 0;
};

}  // namespace ui
