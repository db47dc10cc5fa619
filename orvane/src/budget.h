// Limits on one piece of MuPDF work (loading or drawing a page) so that a hostile page cannot hold
// its connection or the machine. Past its time or its bytes, the work's cookie is aborted, so that
// MuPDF stops at its next object, and the thread's allocations fail while it holds none of MuPDF's
// locks but the allocator's own.
#pragma once

#include <mupdf/fitz.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orvane {

// The allocator of the base context; it counts what each budget's thread allocates.
const fz_alloc_context* budgetedAllocator();

// MuPDF's lock callbacks tell the allocator which of its locks this thread holds.
void lockTaken(int lock);
void lockReleased(int lock);

// Tests: the next `count` budgets (all with -1) last at most `seconds` (none with 0, and with
// a negative number they are out at once) and take at most `bytes` (0 for no cap).
void capBudgets(double seconds, size_t bytes, int count = -1);

class Budget {
 public:
  // While it lives, this thread's MuPDF allocations count against `bytes`, and `cookie` is
  // aborted once `seconds` have passed. Budgets on one thread do not nest.
  Budget(fz_cookie* cookie, double seconds, size_t bytes);
  ~Budget();
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  bool timedOut() const { return _timedOut.load(); }
  bool outOfMemory() const;
  bool exceeded() const { return timedOut() || outOfMemory(); }

 private:
  friend class Watchdog;
  fz_cookie* _cookie;
  std::atomic<bool> _timedOut{false};
  uint64_t _scope;
};

}  // namespace orvane
