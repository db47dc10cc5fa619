#include "render_pool.h"

#include <sched.h>

#include <algorithm>

namespace orvane {

namespace {

// Workers that draw ahead at once. Pages drawn ahead are most often given up as the view moves on:
// more than one costs CPU and glyph-lock waits for the pages the user waits for, and gains little.
constexpr int kAheadWorkers = 1;

}  // namespace

// Each worker costs a context, a thread and, at its first allocation, a heap of its own: the first
// frame of a document, drawn by the connection's thread beside one worker, waits for none of
// the others.
RenderPool::RenderPool(const BaseContext& base, int threads) : _base(base), _capacity(std::max(1, threads)) {
  // Room for all: a worker that starts keeps its context, as storing it cannot fail after.
  _contexts.reserve(static_cast<size_t>(_capacity));
  _workers.reserve(static_cast<size_t>(_capacity));
  std::lock_guard lock(_mutex);
  startWorker();
}

void RenderPool::startWorker() {
  auto context = std::make_unique<ThreadContext>(_base, true);
  _workers.emplace_back([this, ctx = context->get()] { run(ctx); });
  _contexts.push_back(std::move(context));
}

void RenderPool::grow() {
  const int free = static_cast<int>(_workers.size()) - _busy;
  if (_stopping || static_cast<int>(_workers.size()) >= _capacity || takeable() <= free) return;
  try {
    startWorker();
  } catch (const std::exception&) {
    // The workers there are take the work in turn.
  }
}

RenderPool::~RenderPool() { stop(); }

void RenderPool::stop() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    for (Idle* idle : _idle) {
      idle->woken = true;
      idle->wake.notify_one();
    }
    _idle.clear();
  }
  for (std::thread& worker : _workers) {
    if (worker.joinable()) worker.join();
  }
}

int RenderPool::defaultThreads() {
  // The processors this process may run on, which may be fewer than the machine has: more workers
  // than those only take turns, and work done beside a frame would take its processor.
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = static_cast<unsigned>(CPU_COUNT(&allowed));
  return static_cast<int>(std::clamp(cores, 1u, 4u));
}

void RenderPool::post(std::function<void(fz_context*)> task) {
  std::lock_guard lock(_mutex);
  _tasks.push_back(std::move(task));
  grow();
  wakeOne();
}

void RenderPool::postAhead(std::function<void(fz_context*)> task) {
  std::lock_guard lock(_mutex);
  _ahead.push_back(std::move(task));
  if (!runnable()) return;
  grow();
  wakeOne();
}

int RenderPool::takeable() const {
  return static_cast<int>(_tasks.size()) + (!_ahead.empty() && _aheadRunning < kAheadWorkers ? 1 : 0);
}

bool RenderPool::runnable() const { return takeable() > 0; }

void RenderPool::wakeOne() {
  if (_idle.empty()) return;
  // The worker idle the shortest time most likely still has the display list, the glyphs and the
  // frame's memory in its processor's cache, which a worker woken in turn would read afresh.
  Idle* idle = _idle.back();
  _idle.pop_back();
  idle->woken = true;
  idle->wake.notify_one();
}

int RenderPool::idleWorkers() {
  std::lock_guard lock(_mutex);
  return threads() - _busy;
}

int RenderPool::spareWorkers() {
  std::lock_guard lock(_mutex);
  return std::max(0, threads() - _busy - static_cast<int>(_tasks.size()));
}

void RenderPool::run(fz_context* ctx) {
  bool ahead = false;
  Idle self;
  for (;;) {
    std::function<void(fz_context*)> task;
    {
      std::unique_lock lock(_mutex);
      while (!_stopping && !runnable()) {
        self.woken = false;
        _idle.push_back(&self);
        self.wake.wait(lock, [&] { return self.woken; });
      }
      if (!_tasks.empty()) {
        task = std::move(_tasks.front());
        _tasks.pop_front();
      } else if (_stopping) {
        return;
      } else {
        task = std::move(_ahead.front());
        _ahead.pop_front();
        ahead = true;
        ++_aheadRunning;
      }
      ++_busy;
    }
    task(ctx);
    std::lock_guard lock(_mutex);
    --_busy;
    // The next page to draw ahead is this worker's, as it looks for work before it waits.
    if (ahead) {
      --_aheadRunning;
      ahead = false;
    }
  }
}

}  // namespace orvane
