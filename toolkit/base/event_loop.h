// The event loop of one module instance: tasks, microtasks and timers on one thread.
// In the program a GLib source drives it; in tests a virtual clock and explicit calls do.
#pragma once

#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "toolkit/base/clock.h"

namespace ui {

class Instance;
class EventLoop;

using Task = std::function<void()>;
using TimerId = std::uint64_t;
using ErrorHandler = std::function<void(std::exception_ptr)>;

// Told when the loop has new work, so that whatever drives it can wake up (any thread).
class LoopDriver {
public:
  virtual ~LoopDriver() = default;
  virtual void wake() = 0;
};

// What outlives the loop for callbacks that may fire later: a weak reference to this says
// whether the loop still exists.
struct LoopToken {
  EventLoop* loop;
};

class EventLoop {
public:
  explicit EventLoop(std::shared_ptr<Clock> clock = realClock());
  // A loop on a fresh virtual clock, for tests.
  static std::unique_ptr<EventLoop> createVirtual();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The loop whose work is running on this thread, or null.
  static EventLoop* current();
  // The current loop; throws StateError when none runs.
  static EventLoop& require();

  Instance* instance() const { return _instance; }
  Clock& clock() const { return *_clock; }
  Duration now() const { return _clock->now(); }
  std::weak_ptr<LoopToken> token() const { return _token; }

  // A task for a later turn of the loop.
  void post(Task task);
  // Thread-safe variant of post for work handed over from other threads.
  void postFromAnyThread(Task task);
  // Runs after the current task, before the next one (future completions use this).
  void scheduleMicrotask(Task task);
  // Runs the microtasks scheduled so far, and those they schedule, now (a frame does between its
  // animation callbacks and its build).
  void drainMicrotasks();

  // A timer fires once after `delay`, or every `period` when one is given (> 0).
  TimerId addTimer(Duration delay, Task task, Duration period = Duration{0});
  void cancelTimer(TimerId id);
  bool isTimerActive(TimerId id) const;

  // Runs every task, microtask and timer that is due now, until none is left.
  // Returns whether anything ran.
  bool runUntilIdle();
  // Virtual clock only: moves time forward by `d`, firing timers in order of their due time.
  void advance(Duration d);
  // When the next timer is due, if any.
  std::optional<Duration> nextDeadline() const;
  bool hasPendingWork() const;

  void setDriver(LoopDriver* driver) { _driver = driver; }

  // Where failures of tasks, timers and fire-and-forget futures go. Without a handler they are
  // printed to standard error; they never terminate the process.
  void setErrorHandler(ErrorHandler handler) { _errorHandler = std::move(handler); }
  void reportError(std::exception_ptr error);

  // Coroutine frames suspended on this loop; destroyed with the loop if never resumed.
  void registerSuspended(std::coroutine_handle<> h);
  // Resumes `h` if it is still suspended here; false when it was not.
  bool resumeSuspended(std::coroutine_handle<> h);

  // Destroys pending work and suspended coroutines (run by Instance before its data goes).
  void shutdown();
  bool isShuttingDown() const { return _shuttingDown; }

  // Marks this loop (and its instance) as running on this thread for the scope's lifetime.
  class Scope {
  public:
    explicit Scope(EventLoop& loop);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    EventLoop* _previous;
  };

private:
  friend class Instance;
  struct Timer {
    Duration period;
    Task task;
  };

  void runGuarded(Task& task);
  void takeExternal();
  bool runDueTimers();
  void wakeDriver();

  std::shared_ptr<Clock> _clock;
  Instance* _instance = nullptr;
  std::shared_ptr<LoopToken> _token;
  LoopDriver* _driver = nullptr;
  ErrorHandler _errorHandler;

  std::deque<Task> _tasks;
  std::deque<Task> _microtasks;
  std::mutex _externalMutex;
  std::vector<Task> _external;
  bool _hasExternal = false;  // guarded by _externalMutex

  // Ordered by (due, id): equal due times fire in the order they were set.
  std::map<std::pair<Duration, TimerId>, Timer> _queue;
  std::map<TimerId, Duration> _dueOf;
  TimerId _nextTimerId = 1;

  std::unordered_set<void*> _suspended;
  bool _shuttingDown = false;
};

}  // namespace ui
