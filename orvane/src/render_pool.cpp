#include "render_pool.h"

#include <algorithm>

namespace orvane {

namespace {

// Workers that draw ahead at once. Pages drawn ahead are most often given up as the view moves on:
// more than one costs CPU and glyph-lock waits for the pages the user waits for, and gains little.
constexpr int kAheadWorkers = 1;

}  // namespace

RenderPool::RenderPool(const BaseContext& base, int threads) {
  // Contexts are cloned here, on one thread: cloning reads the base context.
  for (int i = 0; i < std::max(1, threads); ++i) _contexts.push_back(std::make_unique<ThreadContext>(base, true));
  try {
    for (auto& context : _contexts) _workers.emplace_back([this, ctx = context->get()] { run(ctx); });
  } catch (...) {
    // The workers that did start end before the error leaves.
    stop();
    throw;
  }
}

RenderPool::~RenderPool() { stop(); }

void RenderPool::stop() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  for (std::thread& worker : _workers) {
    if (worker.joinable()) worker.join();
  }
}

int RenderPool::defaultThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

void RenderPool::post(std::function<void(fz_context*)> task) {
  {
    std::lock_guard lock(_mutex);
    _tasks.push_back(std::move(task));
  }
  _wake.notify_one();
}

void RenderPool::postAhead(std::function<void(fz_context*)> task) {
  {
    std::lock_guard lock(_mutex);
    _ahead.push_back(std::move(task));
  }
  _wake.notify_one();
}

int RenderPool::idleWorkers() {
  std::lock_guard lock(_mutex);
  return threads() - _busy;
}

void RenderPool::run(fz_context* ctx) {
  bool ahead = false;
  for (;;) {
    std::function<void(fz_context*)> task;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [&] {
        return _stopping || !_tasks.empty() || (!_ahead.empty() && _aheadRunning < kAheadWorkers);
      });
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
    if (ahead) {
      --_aheadRunning;
      ahead = false;
      // Another worker may take the next page to draw ahead.
      _wake.notify_one();
    }
  }
}

}  // namespace orvane
