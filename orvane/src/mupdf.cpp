#include "mupdf.h"

#include "budget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The descriptor output: a stdio stream on a duplicate of the descriptor, as MuPDF's own file
// output keeps one on a path. A stop flag ends a long write at its next chunk.
struct DescriptorState {
  FILE* file;
  const std::atomic<bool>* stop;
};

FILE* fileOf(void* state) { return static_cast<DescriptorState*>(state)->file; }

void descriptorWrite(fz_context* ctx, void* state, const void* data, size_t size) {
  const std::atomic<bool>* stop = static_cast<DescriptorState*>(state)->stop;
  if (stop != nullptr && stop->load()) fz_throw(ctx, FZ_ERROR_ABORT, "stopped");
  if (std::fwrite(data, 1, size, fileOf(state)) != size) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write: %s", std::strerror(errno));
  }
}

void descriptorSeek(fz_context* ctx, void* state, int64_t offset, int whence) {
  if (fseeko(fileOf(state), offset, whence) != 0) {
    fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(errno));
  }
}

int64_t descriptorTell(fz_context* ctx, void* state) {
  const off_t at = ftello(fileOf(state));
  if (at < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot tell: %s", std::strerror(errno));
  return at;
}

void descriptorClose(fz_context* ctx, void* state) {
  if (std::fflush(fileOf(state)) != 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write: %s", std::strerror(errno));
}

void descriptorDrop(fz_context*, void* state) {
  std::fclose(fileOf(state));
  delete static_cast<DescriptorState*>(state);
}

fz_stream* descriptorStream(fz_context* ctx, void* state) {
  FILE* file = fileOf(state);
  std::fflush(file);
  return fz_open_file_ptr_no_close(ctx, file);
}

void descriptorTruncate(fz_context* ctx, void* state) {
  FILE* file = fileOf(state);
  std::fflush(file);
  if (::ftruncate(fileno(file), ftello(file)) != 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot truncate: %s", std::strerror(errno));
}

// A file read through one block of it kept in memory: reading an object seeks, and a seek within
// the block reads nothing again. The end is where reading stops, so a file that grows is read on.
constexpr size_t kFileBlock = 64 << 10;

struct BlockFile {
  int fd;
  int64_t block;  // offset of `data`, -1 before the first read
  size_t filled;
  int64_t at;  // where the next read starts
  unsigned char data[kFileBlock];
};

int nextBlock(fz_context* ctx, fz_stream* stm, size_t) {
  auto* file = static_cast<BlockFile*>(stm->state);
  const int64_t start = file->at / static_cast<int64_t>(kFileBlock) * static_cast<int64_t>(kFileBlock);
  if (start != file->block) {
    ssize_t n;
    do {
      n = ::pread(file->fd, file->data, kFileBlock, start);
    } while (n < 0 && errno == EINTR);
    if (n < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "read error: %s", std::strerror(errno));
    file->block = start;
    file->filled = static_cast<size_t>(n);
  }
  const size_t offset = static_cast<size_t>(file->at - start);
  if (offset >= file->filled) {
    // The end of the file: the next read looks again.
    file->block = -1;
    stm->rp = stm->wp = file->data;
    return EOF;
  }
  stm->rp = file->data + offset;
  stm->wp = file->data + file->filled;
  file->at = start + static_cast<int64_t>(file->filled);
  stm->pos = file->at;
  return *stm->rp++;
}

void seekBlock(fz_context* ctx, fz_stream* stm, int64_t offset, int whence) {
  auto* file = static_cast<BlockFile*>(stm->state);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = stm->pos - (stm->wp - stm->rp);
  } else if (whence == SEEK_END) {
    struct stat info {};
    if (::fstat(file->fd, &info) != 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(errno));
    base = info.st_size;
  }
  const int64_t to = base + offset;
  if (to < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", std::strerror(EINVAL));
  file->at = to;
  stm->pos = to;
  stm->rp = stm->wp = file->data;
}

void dropBlock(fz_context* ctx, void* state) {
  auto* file = static_cast<BlockFile*>(state);
  ::close(file->fd);
  fz_free(ctx, file);
}

}  // namespace

pdf_document* openPdfDocument(fz_context* ctx, const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open file '%s': %s", path, std::strerror(errno));
  auto* file = static_cast<BlockFile*>(fz_calloc_no_throw(ctx, 1, sizeof(BlockFile)));
  if (file == nullptr) {
    ::close(fd);
    fz_throw(ctx, FZ_ERROR_MEMORY, "cannot read the file: out of memory");
  }
  file->fd = fd;
  file->block = -1;
  // Owns the file from here, and drops it when it cannot be made.
  fz_stream* stream = fz_new_stream(ctx, file, nextBlock, dropBlock);
  stream->seek = seekBlock;
  // The document keeps the stream while it needs it.
  pdf_document* volatile document = nullptr;
  fz_try(ctx) { document = pdf_open_document_with_stream(ctx, stream); }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return document;
}

Output descriptorOutput(fz_context* ctx, int fd, const std::atomic<bool>* stop) {
  const int own = ::dup(fd);
  FILE* file = own >= 0 ? ::fdopen(own, "r+b") : nullptr;
  if (file == nullptr) {
    const int error = errno;
    if (own >= 0) ::close(own);
    throw MuError(FZ_ERROR_GENERIC, std::string("cannot write: ") + std::strerror(error));
  }
  auto* state = new DescriptorState{file, stop};
  fz_output* out = nullptr;
  try {
    // No buffer of its own (the stream has one), so that making it can only fail before it owns
    // the stream.
    out = call(ctx, [&] { return fz_new_output(ctx, 0, state, descriptorWrite, descriptorClose, descriptorDrop); });
  } catch (...) {
    std::fclose(file);
    delete state;
    throw;
  }
  out->seek = descriptorSeek;
  out->tell = descriptorTell;
  out->as_stream = descriptorStream;
  out->truncate = descriptorTruncate;
  return Output(ctx, out);
}

void Device::close() {
  fz_device* device = _device;
  call(_ctx, [&] { fz_close_device(_ctx, device); });
}

namespace {

void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// MuPDF takes its locks for a few instructions at a time: the allocator's around every malloc and
// reference count, the glyph cache's around each look-up. A thread that finds one taken spins a
// little before it sleeps, as being put to sleep and woken costs far more than the wait, and more
// again on a busy machine, where the woken thread waits for a processor.
class MuLock {
 public:
  void lock() {
    for (int spin = 0; spin < kSpins; ++spin) {
      int expected = kFree;
      if (_state.load(std::memory_order_relaxed) == kFree &&
          _state.compare_exchange_weak(expected, kTaken, std::memory_order_acquire)) {
        return;
      }
      spinPause();
    }
    while (_state.exchange(kWaited, std::memory_order_acquire) != kFree) _state.wait(kWaited);
  }
  void unlock() {
    if (_state.exchange(kFree, std::memory_order_release) == kWaited) _state.notify_one();
  }

 private:
  static constexpr int kSpins = 200;
  static constexpr int kFree = 0, kTaken = 1, kWaited = 2;
  std::atomic<int> _state{kFree};
};

}  // namespace

struct BaseContext::Locks {
  // Each on a cache line of its own: threads taking different locks do not slow each other.
  struct alignas(64) Slot {
    MuLock mutex;
  };
  Slot slots[FZ_LOCK_MAX];
  fz_locks_context record{};

  static void lock(void* user, int lock) {
    static_cast<Locks*>(user)->slots[lock].mutex.lock();
    lockTaken(lock);
  }
  static void unlock(void* user, int lock) {
    lockReleased(lock);
    static_cast<Locks*>(user)->slots[lock].mutex.unlock();
  }
};

BaseContext::BaseContext() : _locks(std::make_unique<Locks>()) {
  _locks->record.user = _locks.get();
  _locks->record.lock = Locks::lock;
  _locks->record.unlock = Locks::unlock;
  _ctx = fz_new_context(budgetedAllocator(), &_locks->record, FZ_STORE_DEFAULT);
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

namespace {

// MuPDF fills its caches of the 14 standard faces and of its fallback faces, shared by a context
// and its clones, without a lock, and loading a page may make one (appearances of its
// annotations): two threads making one face at once each store theirs, and one is lost for good.
// The link sends the calls that make them, MuPDF's own too, through this lock, so a face is made
// once, when something first needs it. No caller holds a MuPDF lock then, so a thread waiting
// here waits for none that waits for it. Recursive, as what makes a fallback face may ask for a
// standard one.
std::recursive_mutex faceLock;

template <class Make>
auto underFaceLock(fz_context* ctx, Make make) {
  decltype(make()) volatile made{};
  faceLock.lock();
  // MuPDF throws by a long jump: the lock is let go by hand.
  fz_try(ctx) { made = make(); }
  fz_always(ctx) { faceLock.unlock(); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return made;
}

}  // namespace

extern "C" {

fz_font* __real_fz_new_base14_font(fz_context* ctx, const char* name);
int __real_fz_encode_character_with_fallback(fz_context* ctx, fz_font* font, int unicode, int script, int language,
                                             fz_font** found);

fz_font* __wrap_fz_new_base14_font(fz_context* ctx, const char* name) {
  return underFaceLock(ctx, [&] { return __real_fz_new_base14_font(ctx, name); });
}

int __wrap_fz_encode_character_with_fallback(fz_context* ctx, fz_font* font, int unicode, int script, int language,
                                             fz_font** found) {
  // Most characters are in the font asked for, which needs no other face.
  if (const int glyph = fz_encode_character(ctx, font, unicode); glyph > 0) {
    *found = font;
    return glyph;
  }
  return underFaceLock(
      ctx, [&] { return __real_fz_encode_character_with_fallback(ctx, font, unicode, script, language, found); });
}

}  // extern "C"
