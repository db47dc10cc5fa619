/*
 * Runs tasks, microtasks, timers and work posted from other threads on the calling thread, and
 * keeps track of suspended coroutines until they are resumed or destroyed. runUntilIdle makes
 * passes: microtasks first, then the tasks queued so far, then due timers, with microtasks drained
 * after each task and timer, until a pass finds nothing to run. Exceptions from that work end in
 * reportError instead of unwinding the loop. Only the list of external tasks is behind a mutex;
 * the other queues are touched without a lock.
 */
#include "toolkit/base/event_loop.h"

#include <cstdio>

#include "toolkit/base/errors.h"
#include "toolkit/base/instance.h"

namespace ui {

namespace {
thread_local EventLoop* tCurrent = nullptr;

void printError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[loop] [ERROR] uncaught: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[loop] [ERROR] uncaught non-standard exception\n");
  }
}
}  // namespace

EventLoop::EventLoop(std::shared_ptr<Clock> clock)
    : _clock(std::move(clock)), _token(std::make_shared<LoopToken>(LoopToken{this})) {}

std::unique_ptr<EventLoop> EventLoop::createVirtual() {
  return std::make_unique<EventLoop>(std::make_shared<VirtualClock>());
}

EventLoop::~EventLoop() {
  shutdown();
  // The Scope inside shutdown may have put this loop back as current, so the pointer is cleared
  // rather than left dangling.
  if (tCurrent == this) tCurrent = nullptr;
}

EventLoop* EventLoop::current() { return tCurrent; }

EventLoop& EventLoop::require() {
  if (!tCurrent) throw StateError("no event loop is running on this thread");
  return *tCurrent;
}

EventLoop::Scope::Scope(EventLoop& loop) : _previous(tCurrent) { tCurrent = &loop; }
EventLoop::Scope::~Scope() { tCurrent = _previous; }

void EventLoop::post(Task task) {
  _tasks.push_back(std::move(task));
  wakeDriver();
}

void EventLoop::postFromAnyThread(Task task) {
  {
    std::lock_guard lock(_externalMutex);
    _external.push_back(std::move(task));
    _hasExternal = true;
  }
  if (_driver) _driver->wake();
}

void EventLoop::scheduleMicrotask(Task task) {
  _microtasks.push_back(std::move(task));
  wakeDriver();
}

TimerId EventLoop::addTimer(Duration delay, Task task, Duration period) {
  if (delay < Duration{0}) delay = Duration{0};
  TimerId id = _nextTimerId++;
  Duration due = now() + delay;
  // Keyed by due time, then id: the first entry is the next deadline, and of two timers due
  // together the lower id fires first.
  _queue.emplace(std::make_pair(due, id), Timer{period, std::move(task)});
  _dueOf.emplace(id, due);
  wakeDriver();
  return id;
}

void EventLoop::cancelTimer(TimerId id) {
  auto it = _dueOf.find(id);
  if (it == _dueOf.end()) return;
  // _dueOf supplies the due time that completes the queue key; an id that is unknown or has fired
  // for the last time returned above.
  _queue.erase({it->second, id});
  _dueOf.erase(it);
}

bool EventLoop::isTimerActive(TimerId id) const { return _dueOf.count(id) != 0; }

std::optional<Duration> EventLoop::nextDeadline() const {
  if (_queue.empty()) return std::nullopt;
  return _queue.begin()->first.first;
}

bool EventLoop::hasPendingWork() const {
  if (!_tasks.empty() || !_microtasks.empty()) return true;
  {
    auto& self = const_cast<EventLoop&>(*this);
    std::lock_guard lock(self._externalMutex);
    if (_hasExternal) return true;
  }
  return !_queue.empty() && _queue.begin()->first.first <= now();
}

void EventLoop::reportError(std::exception_ptr error) {
  if (_errorHandler) {
    try {
      Scope scope(*this);
      _errorHandler(error);
      return;
    } catch (...) {
      // A failing handler must not take the loop down; fall back to printing.
    }
  }
  printError(error);
}

void EventLoop::runGuarded(Task& task) {
  try {
    task();
  } catch (...) {
    reportError(std::current_exception());
  }
}

void EventLoop::drainMicrotasks() {
  while (!_microtasks.empty()) {
    // Moved out and popped before it runs, since it may queue more microtasks; those run in this
    // same drain.
    Task t = std::move(_microtasks.front());
    _microtasks.pop_front();
    runGuarded(t);
  }
}

void EventLoop::takeExternal() {
  std::vector<Task> taken;
  {
    std::lock_guard lock(_externalMutex);
    if (!_hasExternal) return;
    taken.swap(_external);
    _hasExternal = false;
  }
  for (auto& t : taken) _tasks.push_back(std::move(t));
}

bool EventLoop::runDueTimers() {
  bool ran = false;
  // Only timers due at the time of entry fire in this pass; a timer set by one of them waits
  // for the next pass, so a zero-delay timer loop cannot starve the tasks.
  const Duration limit = now();
  while (!_queue.empty() && _queue.begin()->first.first <= limit) {
    auto node = _queue.extract(_queue.begin());
    const auto [due, id] = node.key();
    Timer& timer = node.mapped();
    if (timer.period > Duration{0}) {
      // The next firing is queued before the task runs, so the task can cancel its own timer.
      // Missed periods are skipped: due at 10 with period 10 and now 35, 20 has passed, so next
      // becomes 45.
      Duration next = due + timer.period;
      if (next <= now()) next = now() + timer.period;
      _queue.emplace(std::make_pair(next, id), Timer{timer.period, timer.task});
      _dueOf[id] = next;
    } else {
      _dueOf.erase(id);
    }
    runGuarded(timer.task);
    drainMicrotasks();
    ran = true;
  }
  return ran;
}

bool EventLoop::runUntilIdle() {
  if (_shuttingDown) return false;
  Scope scope(*this);
  bool ranAny = false;
  for (;;) {
    bool ran = !_microtasks.empty();
    drainMicrotasks();
    takeExternal();
    // Tasks posted while this batch runs wait for the next batch: each batch is one turn.
    std::deque<Task> batch;
    batch.swap(_tasks);
    for (auto& t : batch) {
      runGuarded(t);
      drainMicrotasks();
      ran = true;
    }
    // runDueTimers stands first because || would skip it once ran is true.
    ran = runDueTimers() || ran;
    if (!ran) break;
    ranAny = true;
  }
  return ranAny;
}

void EventLoop::advance(Duration d) {
  if (!_clock->isVirtual()) throw StateError("advance() needs a virtual clock");
  auto& clock = static_cast<VirtualClock&>(*_clock);
  const Duration target = now() + d;
  runUntilIdle();
  // Steps the clock from deadline to deadline so that a timer sees its own due time: from 0,
  // advance(25) with a timer every 10 stops at 10 and 20, then ends at 25.
  while (!_queue.empty() && _queue.begin()->first.first <= target) {
    clock.setNow(_queue.begin()->first.first);
    runUntilIdle();
  }
  clock.setNow(target);
  runUntilIdle();
}

void EventLoop::wakeDriver() {
  if (_driver) _driver->wake();
}

void EventLoop::registerSuspended(std::coroutine_handle<> h) { _suspended.insert(h.address()); }

bool EventLoop::resumeSuspended(std::coroutine_handle<> h) {
  // Erasing first allows the handle one resume per registration and leaves the coroutine free to
  // register again while it runs; a handle that shutdown destroyed is no longer found.
  if (_suspended.erase(h.address()) == 0) return false;
  Scope scope(*this);
  h.resume();
  return true;
}

void EventLoop::shutdown() {
  if (_shuttingDown) return;
  _shuttingDown = true;
  Scope scope(*this);
  // Destroying a frame runs its locals' destructors, which may complete other futures and
  // schedule more work; that work is dropped with the rest.
  while (!_suspended.empty()) {
    void* address = *_suspended.begin();
    _suspended.erase(_suspended.begin());
    std::coroutine_handle<>::from_address(address).destroy();
  }
  // Moved out first: a destructor of a dropped task may post again while the containers die.
  auto tasks = std::move(_tasks);
  auto microtasks = std::move(_microtasks);
  auto timers = std::move(_queue);
  _dueOf.clear();
  // These local containers die before scope does, so destructors of dropped tasks still find this
  // loop through current().
  std::vector<Task> external;
  {
    std::lock_guard lock(_externalMutex);
    external.swap(_external);
    _hasExternal = false;
  }
}

}  // namespace ui
