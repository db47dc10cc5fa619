#include "mupdf.h"

#include <mutex>

namespace orvane {

namespace detail {
void throwMuError(int code, const char* message) { throw MuError(code, message); }

int guarded(fz_context* ctx, void (*fn)(void*), void* data, char* message, size_t size) {
  volatile int code = 0;
  message[0] = '\0';
  fz_try(ctx) { fn(data); }
  fz_catch(ctx) {
    code = fz_caught(ctx);
    fz_strlcpy(message, fz_caught_message(ctx), size);
    // Some MuPDF errors carry code 0 in their class; they are still errors.
    if (code == 0) code = FZ_ERROR_GENERIC;
  }
  return code;
}
}  // namespace detail

namespace {

// MuPDF reports repairs and oddities of hostile files on stderr by default; they are expected.
void quiet(void*, const char*) {}

void silence(fz_context* ctx) {
  fz_set_warning_callback(ctx, quiet, nullptr);
  fz_set_error_callback(ctx, quiet, nullptr);
}

}  // namespace

void Device::close() {
  fz_device* device = _device;
  call(_ctx, [&] { fz_close_device(_ctx, device); });
}

struct BaseContext::Locks {
  std::mutex mutexes[FZ_LOCK_MAX];
  fz_locks_context record{};

  static void lock(void* user, int lock) { static_cast<Locks*>(user)->mutexes[lock].lock(); }
  static void unlock(void* user, int lock) { static_cast<Locks*>(user)->mutexes[lock].unlock(); }
};

BaseContext::BaseContext() : _locks(std::make_unique<Locks>()) {
  _locks->record.user = _locks.get();
  _locks->record.lock = Locks::lock;
  _locks->record.unlock = Locks::unlock;
  _ctx = fz_new_context(nullptr, &_locks->record, FZ_STORE_DEFAULT);
  if (_ctx == nullptr) throw MuError(FZ_ERROR_MEMORY, "cannot create the MuPDF context");
  silence(_ctx);
  call(_ctx, [&] { fz_register_document_handlers(_ctx); });
}

BaseContext::~BaseContext() { fz_drop_context(_ctx); }

ThreadContext::ThreadContext(const BaseContext& base, bool antiAliasing) {
  _ctx = fz_clone_context(base.get());
  if (_ctx == nullptr) throw MuError(FZ_ERROR_MEMORY, "cannot clone the MuPDF context");
  silence(_ctx);
  if (!antiAliasing) fz_set_aa_level(_ctx, 0);
}

ThreadContext::~ThreadContext() { fz_drop_context(_ctx); }

}  // namespace orvane
