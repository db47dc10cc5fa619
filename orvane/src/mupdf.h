// The one door to MuPDF: owning handles, the shared base context, and `call`, which turns a MuPDF
// error (a longjmp) into a C++ exception at a boundary that no C++ object with a destructor spans.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace orvane {

class MuError : public std::runtime_error {
 public:
  MuError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
  int code() const { return _code; }

 private:
  int _code;
};

namespace detail {
[[noreturn]] void throwMuError(int code, const char* message);
// Runs fn(data) inside fz_try; returns the MuPDF error code (0 for none) and copies its message.
int guarded(fz_context* ctx, void (*fn)(void*), void* data, char* message, size_t size);
}  // namespace detail

// Runs `f`, which must only call MuPDF and touch trivially destructible values, inside fz_try.
// The setjmp lives in `detail::guarded`, so no local of the caller can be clobbered.
template <class F>
auto call(fz_context* ctx, F&& f) -> decltype(f()) {
  using R = decltype(f());
  using Fn = std::remove_reference_t<F>;
  char message[256];
  if constexpr (std::is_void_v<R>) {
    int code = detail::guarded(ctx, [](void* p) { (*static_cast<Fn*>(p))(); }, &f, message, sizeof message);
    if (code != 0) detail::throwMuError(code, message);
  } else {
    static_assert(std::is_trivially_destructible_v<R>);
    struct Box {
      Fn* f;
      R result;
    } box{&f, R{}};
    int code = detail::guarded(ctx, [](void* p) {
      auto* b = static_cast<Box*>(p);
      b->result = (*b->f)();
    }, &box, message, sizeof message);
    if (code != 0) detail::throwMuError(code, message);
    return box.result;
  }
}

// A handle that drops its MuPDF object with the context it was made in.
template <class T, void (*Drop)(fz_context*, T*)>
class Handle {
 public:
  Handle() = default;
  Handle(fz_context* ctx, T* object) : _ctx(ctx), _object(object) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : _ctx(other._ctx), _object(other._object) { other._object = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      _ctx = other._ctx;
      _object = other._object;
      other._object = nullptr;
    }
    return *this;
  }
  ~Handle() { reset(); }

  void reset() {
    if (_object != nullptr) Drop(_ctx, _object);
    _object = nullptr;
  }
  T* get() const { return _object; }
  explicit operator bool() const { return _object != nullptr; }

 private:
  fz_context* _ctx = nullptr;
  T* _object = nullptr;
};

using Document = Handle<pdf_document, pdf_drop_document>;
using Page = Handle<fz_page, fz_drop_page>;
using DisplayList = Handle<fz_display_list, fz_drop_display_list>;
using Pixmap = Handle<fz_pixmap, fz_drop_pixmap>;
using Output = Handle<fz_output, fz_drop_output>;

// An output that writes (and seeks and reads back) through a file descriptor the caller opened and
// keeps; close it with fz_close_output, which flushes it, before using the file. Once `stop` is
// set, writing fails.
Output descriptorOutput(fz_context* ctx, int fd, const std::atomic<bool>* stop = nullptr);

// A PDF file opened for reading as MuPDF's own `pdf_open_document` opens it, read in large blocks:
// MuPDF seeks to every object it reads, and a file stream pays a system call or two for each,
// which on a document of thousands of pages is most of its loading. Only MuPDF calls: runs inside
// `call`.
pdf_document* openPdfDocument(fz_context* ctx, const char* path);

// A draw device that is closed (which may fail) before it is dropped.
class Device {
 public:
  Device(fz_context* ctx, fz_device* device) : _ctx(ctx), _device(device) {}
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    if (_device != nullptr) fz_drop_device(_ctx, _device);
  }
  fz_device* get() const { return _device; }
  void close();

 private:
  fz_context* _ctx;
  fz_device* _device;
};

// The process-wide MuPDF context with its locks; each engine thread clones it.
class BaseContext {
 public:
  BaseContext();
  ~BaseContext();
  BaseContext(const BaseContext&) = delete;
  BaseContext& operator=(const BaseContext&) = delete;

  fz_context* get() const { return _ctx; }

 private:
  struct Locks;
  std::unique_ptr<Locks> _locks;
  fz_context* _ctx = nullptr;
};

// A clone of the base context owned by one thread.
class ThreadContext {
 public:
  ThreadContext(const BaseContext& base, bool antiAliasing);
  ~ThreadContext();
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

  fz_context* get() const { return _ctx; }

 private:
  fz_context* _ctx = nullptr;
};

}  // namespace orvane
