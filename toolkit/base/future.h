// Futures as C++20 coroutines. A `Future<T>` function runs at once until its first `co_await`;
// every `co_await` yields to the loop and resumes, as a microtask, on the loop (and instance) that
// suspended it. Errors travel through `co_await` as exceptions. Single-threaded: complete futures
// on the thread of the loops that await them.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/base/errors.h"
#include "toolkit/base/event_loop.h"

namespace ui {

template <class T>
class Future;
template <class T>
class Completer;

namespace detail {

template <class T>
struct ValueBox {
  std::optional<T> value;
};
template <>
struct ValueBox<void> {};

template <class T>
class FutureState : public std::enable_shared_from_this<FutureState<T>> {
public:
  FutureState() {
    if (EventLoop* loop = EventLoop::current()) _origin = loop->token();
  }
  ~FutureState() {
    // A failure nobody awaited would vanish silently; send it to the loop it began on.
    if (!_completed || !_error || _observed) return;
    if (auto token = _origin.lock()) {
      if (!token->loop->isShuttingDown()) token->loop->reportError(_error);
    }
  }
  FutureState(const FutureState&) = delete;
  FutureState& operator=(const FutureState&) = delete;

  bool completed() const { return _completed; }
  bool failed() const { return _completed && _error != nullptr; }
  std::exception_ptr error() const { return _error; }
  void markObserved() { _observed = true; }

  template <class... V>
  void setValue(V&&... v) {
    checkOpen();
    if constexpr (!std::is_void_v<T>) _box.value.emplace(std::forward<V>(v)...);
    finish();
  }
  void setError(std::exception_ptr e) {
    checkOpen();
    _error = e;
    finish();
  }

  // `task` runs as a microtask on `loop` once the future completes (at once if it has).
  void whenComplete(EventLoop& loop, Task task) {
    if (_completed) {
      loop.scheduleMicrotask(std::move(task));
      return;
    }
    _continuations.emplace_back(loop.token(), std::move(task));
  }

  decltype(auto) value() const {
    _observed_mut() = true;
    if (!_completed) throw StateError("future is not completed");
    if (_error) std::rethrow_exception(_error);
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*_box.value);
  }

private:
  bool& _observed_mut() const { return const_cast<FutureState*>(this)->_observed; }
  void checkOpen() const {
    if (_completed) throw StateError("future already completed");
  }
  void finish() {
    _completed = true;
    auto continuations = std::move(_continuations);
    for (auto& [token, task] : continuations) {
      // Continuations hold no strong reference (that would be a cycle for futures that never
      // complete); the microtask keeps the state alive until they have run.
      if (auto t = token.lock()) {
        t->loop->scheduleMicrotask([keep = this->shared_from_this(), task = std::move(task)] { task(); });
      }
    }
  }

  bool _completed = false;
  bool _observed = false;
  std::exception_ptr _error;
  ValueBox<T> _box;
  std::weak_ptr<LoopToken> _origin;
  std::vector<std::pair<std::weak_ptr<LoopToken>, Task>> _continuations;
};

template <class T>
struct PromiseBase {
  std::shared_ptr<FutureState<T>> state = std::make_shared<FutureState<T>>();
  Future<T> get_return_object();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->setError(std::current_exception()); }
};

template <class T>
struct Promise : PromiseBase<T> {
  template <class U = T>
  void return_value(U&& v) {
    this->state->setValue(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { this->state->setValue(); }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Future {
public:
  using promise_type = detail::Promise<T>;
  using ValueType = T;

  // A future that never completes until a Completer (or coroutine) owns its state.
  Future() : _state(std::make_shared<detail::FutureState<T>>()) {}
  explicit Future(std::shared_ptr<detail::FutureState<T>> state) : _state(std::move(state)) {}

  template <class... V>
  static Future value(V&&... v) {
    auto state = std::make_shared<detail::FutureState<T>>();
    state->setValue(std::forward<V>(v)...);
    return Future(state);
  }
  static Future error(std::exception_ptr e) {
    auto state = std::make_shared<detail::FutureState<T>>();
    state->setError(e);
    return Future(state);
  }

  bool isCompleted() const { return _state->completed(); }
  bool hasError() const { return _state->failed(); }
  // The result of a completed future; rethrows its error; StateError while pending.
  decltype(auto) get() const { return _state->value(); }

  // Runs `fn` as a microtask on the current loop once completed, whatever the outcome.
  void whenComplete(Task fn) const {
    _state->markObserved();
    _state->whenComplete(EventLoop::require(), std::move(fn));
  }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<detail::FutureState<T>> state;
      // Always yields a turn, as an await of a completed future does in the Parts' world.
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        EventLoop& loop = EventLoop::require();
        state->markObserved();
        loop.registerSuspended(h);
        state->whenComplete(loop, [token = loop.token(), h] {
          if (auto t = token.lock()) t->loop->resumeSuspended(h);
        });
      }
      T await_resume() const {
        if constexpr (std::is_void_v<T>) {
          state->value();
        } else {
          return state->value();
        }
      }
    };
    return Awaiter{_state};
  }

  const std::shared_ptr<detail::FutureState<T>>& state() const { return _state; }

private:
  std::shared_ptr<detail::FutureState<T>> _state;
};

template <class T>
Future<T> detail::PromiseBase<T>::get_return_object() {
  return Future<T>(state);
}

// The producer side of a future that some other code completes later.
template <class T>
class Completer {
public:
  Completer() : _state(std::make_shared<detail::FutureState<T>>()) {}

  Future<T> future() const { return Future<T>(_state); }
  bool isCompleted() const { return _state->completed(); }

  // Completing twice throws StateError.
  template <class... V>
  void complete(V&&... v) const {
    _state->setValue(std::forward<V>(v)...);
  }
  void completeError(std::exception_ptr e) const { _state->setError(e); }
  template <class E>
  void completeError(E&& e) const {
    _state->setError(std::make_exception_ptr(std::forward<E>(e)));
  }

private:
  std::shared_ptr<detail::FutureState<T>> _state;
};

// Starts work whose result nobody awaits: a failure goes to the current loop's error handler.
template <class T>
void unawaited(const Future<T>& future) {
  auto state = future.state();
  EventLoop* loop = EventLoop::current();
  if (!loop) return;  // left unobserved, so its failure is still reported where it began
  state->markObserved();
  state->whenComplete(*loop, [weak = std::weak_ptr(state), token = loop->token()] {
    auto s = weak.lock();
    if (!s || !s->failed()) return;
    if (auto t = token.lock()) t->loop->reportError(s->error());
  });
}

// Completes after `d` on the current loop's clock.
inline Future<void> delay(Duration d) {
  Completer<void> c;
  EventLoop::require().addTimer(d, [c] { c.complete(); });
  return c.future();
}

}  // namespace ui
