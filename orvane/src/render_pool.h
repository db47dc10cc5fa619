// Worker threads that draw parts of frames from display lists, each on its own clone of the base
// context: MuPDF lets threads with cloned contexts run one display list at once.
#pragma once

#include "mupdf.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

class RenderPool {
 public:
  // Starts one worker; more start, up to `threads`, when work comes that finds the others busy.
  RenderPool(const BaseContext& base, int threads);
  // Runs what is queued, then ends the workers.
  ~RenderPool();
  RenderPool(const RenderPool&) = delete;
  RenderPool& operator=(const RenderPool&) = delete;

  // Workers there are or may start.
  int threads() const { return _capacity; }
  // Any thread. `task` runs on a worker, given that worker's context.
  void post(std::function<void(fz_context*)> task);
  // Any thread. Work done ahead of need: it runs only while no posted task waits, on one worker at
  // a time, and is dropped unrun when the pool stops.
  void postAhead(std::function<void(fz_context*)> task);
  // Workers that run nothing now, those not started yet included.
  int idleWorkers();
  // Workers that run nothing now and that no queued task waits for.
  int spareWorkers();

  // The workers a process uses: one per core it may run on, at most four.
  static int defaultThreads();

 private:
  // A worker waiting for work.
  struct Idle {
    std::condition_variable wake;
    bool woken = false;
  };
  void run(fz_context* ctx);
  void stop();
  void startWorker();
  // Under the lock: the queued tasks a worker may take now.
  int takeable() const;
  bool runnable() const;
  void wakeOne();
  // Under the lock: a worker more when queued work outnumbers the workers free to take it.
  void grow();

  const BaseContext& _base;
  const int _capacity;
  std::mutex _mutex;
  std::vector<Idle*> _idle;  // the one idle the shortest time last
  std::deque<std::function<void(fz_context*)>> _tasks;
  std::deque<std::function<void(fz_context*)>> _ahead;
  int _busy = 0;
  int _aheadRunning = 0;
  bool _stopping = false;
  std::vector<std::unique_ptr<ThreadContext>> _contexts;
  std::vector<std::thread> _workers;
};

}  // namespace orvane
