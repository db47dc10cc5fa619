#include "budget.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace orvane {

namespace {

// Each block carries its size and the budget it was counted against, so that freeing it within
// that budget gives its bytes back. 16 bytes keep malloc's alignment.
struct alignas(16) BlockHeader {
  size_t size;
  uint64_t scope;
};

struct ThreadBudget {
  uint64_t scope = 0;  // 0: no budget
  size_t used = 0;
  size_t limit = 0;
  bool exceeded = false;
  // Once set, allocations fail too: work that never looks at its cookie (inflating a stream) ends
  // at its next allocation.
  const std::atomic<bool>* timedOut = nullptr;
  fz_cookie* cookie = nullptr;
};

thread_local ThreadBudget threadBudget;
// MuPDF's locks this thread holds, but the allocator's own.
thread_local int heldLocks = 0;
std::atomic<uint64_t> nextScope{1};
std::atomic<double> secondsCap{0};
std::atomic<size_t> bytesCap{0};
std::atomic<int> capsLeft{-1};

// Whether `size` more bytes may be allocated, `returned` being given back at once. Past the
// budget the cookie stops the work at MuPDF's next object, and the allocation fails unless this
// thread holds one of MuPDF's locks. A failed allocation makes MuPDF scavenge its store, which
// drops fonts, and dropping a font takes the FreeType lock: failed while this thread holds that
// lock (FreeType allocates under it) or the glyph cache's, the thread would wait for itself, as
// MuPDF never takes a lock it may already hold. What is allocated under those locks is bounded
// by a font already read, so letting it through costs little.
bool fits(size_t size, size_t returned) {
  ThreadBudget& budget = threadBudget;
  if (budget.scope == 0) return true;
  const size_t used = budget.used - std::min(budget.used, returned);
  const bool overBytes = size > budget.limit || used > budget.limit - size;
  const bool late = budget.timedOut != nullptr && budget.timedOut->load();
  if (!overBytes && !late) return true;
  if (overBytes) budget.exceeded = true;
  if (budget.cookie != nullptr) budget.cookie->abort = 1;
  return heldLocks > 0;
}

void* budgetMalloc(void*, size_t size) {
  if (!fits(size, 0) || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  header->scope = threadBudget.scope;
  if (header->scope != 0) threadBudget.used += size;
  return header + 1;
}

void budgetFree(void*, void* pointer) {
  if (pointer == nullptr) return;
  auto* header = static_cast<BlockHeader*>(pointer) - 1;
  if (header->scope != 0 && header->scope == threadBudget.scope) {
    threadBudget.used -= std::min(threadBudget.used, header->size);
  }
  std::free(header);
}

void* budgetRealloc(void* user, void* pointer, size_t size) {
  if (pointer == nullptr) return budgetMalloc(user, size);
  if (size == 0) {
    budgetFree(user, pointer);
    return nullptr;
  }
  auto* header = static_cast<BlockHeader*>(pointer) - 1;
  const size_t returned = header->scope != 0 && header->scope == threadBudget.scope ? header->size : 0;
  if (!fits(size, returned) || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
  if (moved == nullptr) return nullptr;
  threadBudget.used -= std::min(threadBudget.used, returned);
  moved->size = size;
  moved->scope = threadBudget.scope;
  if (moved->scope != 0) threadBudget.used += size;
  return moved + 1;
}

const fz_alloc_context allocator = {nullptr, budgetMalloc, budgetRealloc, budgetFree};

}  // namespace

const fz_alloc_context* budgetedAllocator() { return &allocator; }

void lockTaken(int lock) {
  if (lock != FZ_LOCK_ALLOC) ++heldLocks;
}

void lockReleased(int lock) {
  if (lock != FZ_LOCK_ALLOC) --heldLocks;
}

void capBudgets(double seconds, size_t bytes, int count) {
  secondsCap = seconds;
  bytesCap = bytes;
  capsLeft = count;
}

namespace {

bool takeCap() {
  int left = capsLeft.load();
  while (left > 0 && !capsLeft.compare_exchange_weak(left, left - 1)) {
  }
  return left != 0;
}

}  // namespace

// One thread for the whole process that aborts the cookies of budgets whose time ran out.
class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  static Watchdog& instance() {
    static Watchdog watchdog;
    return watchdog;
  }

  void watch(Budget* budget, Clock::time_point deadline) {
    std::lock_guard lock(_mutex);
    _deadlines.emplace(deadline, budget);
    _wake.notify_one();
  }

  void forget(Budget* budget) {
    std::lock_guard lock(_mutex);
    for (auto it = _deadlines.begin(); it != _deadlines.end(); ++it) {
      if (it->second == budget) {
        _deadlines.erase(it);
        return;
      }
    }
  }

 private:
  Watchdog() : _thread([this] { run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
      _wake.notify_one();
    }
    _thread.join();
  }

  void run() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
      if (_deadlines.empty()) {
        _wake.wait(lock);
        continue;
      }
      auto first = _deadlines.begin();
      // A copy: the entry may go while waiting.
      const Clock::time_point deadline = first->first;
      if (Clock::now() < deadline) {
        _wake.wait_until(lock, deadline);
        continue;
      }
      Budget* budget = first->second;
      _deadlines.erase(first);
      budget->_timedOut = true;
      // MuPDF reads the flag while it works; setting it from another thread is what it is for.
      if (budget->_cookie != nullptr) budget->_cookie->abort = 1;
    }
  }

  std::mutex _mutex;
  std::condition_variable _wake;
  std::multimap<Clock::time_point, Budget*> _deadlines;
  bool _stopping = false;
  std::thread _thread;
};

Budget::Budget(fz_cookie* cookie, double seconds, size_t bytes) : _cookie(cookie), _scope(nextScope++) {
  const double secondsLimit = secondsCap.load();
  const size_t bytesLimit = bytesCap.load();
  if ((secondsLimit != 0 || bytesLimit != 0) && takeCap()) {
    if (secondsLimit < 0) {
      _timedOut = true;
      if (cookie != nullptr) cookie->abort = 1;
    }
    if (secondsLimit > 0) seconds = std::min(seconds, secondsLimit);
    if (bytesLimit > 0) bytes = std::min(bytes, bytesLimit);
  }
  threadBudget = ThreadBudget{_scope, 0, bytes, false, &_timedOut, cookie};
  Watchdog::instance().watch(this, Watchdog::Clock::now() + std::chrono::duration_cast<Watchdog::Clock::duration>(
                                                                std::chrono::duration<double>(seconds)));
}

Budget::~Budget() {
  Watchdog::instance().forget(this);
  threadBudget = ThreadBudget{};
}

bool Budget::outOfMemory() const { return threadBudget.scope == _scope && threadBudget.exceeded; }

}  // namespace orvane
