// A future's value if it comes within a time limit: the caller stops waiting, the work goes on.
#pragma once

#include <memory>
#include <optional>

#include "toolkit/base/event_loop.h"
#include "toolkit/base/future.h"

namespace vellora {

// The value, or nothing when `limit` passes first; an error of the future is rethrown.
template <class T>
ui::Future<std::optional<T>> within(ui::Future<T> future, ui::Duration limit) {
  ui::Completer<std::optional<T>> first;
  // Weak: a future that never completes must not keep itself alive.
  future.whenComplete([first, weak = std::weak_ptr(future.state())] {
    auto state = weak.lock();
    if (!state || first.isCompleted()) return;
    if (state->failed()) {
      first.completeError(state->error());
    } else {
      first.complete(ui::Future<T>(state).get());
    }
  });
  const ui::TimerId timer = ui::EventLoop::require().addTimer(limit, [first] {
    if (!first.isCompleted()) first.complete(std::nullopt);
  });
  std::optional<T> value = co_await first.future();
  ui::EventLoop::require().cancelTimer(timer);
  co_return value;
}

}  // namespace vellora
