// Limits on one piece of MuPDF work (loading or drawing a page) so that a hostile page cannot hold
// its connection or the machine: allocations on the working thread beyond a number of bytes fail,
// and past a time its cookie is aborted and its allocations fail.
#pragma once

#include <mupdf/fitz.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orvane {

// The allocator of the base context; it counts what each budget's thread allocates.
const fz_alloc_context* budgetedAllocator();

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
