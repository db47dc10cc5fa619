// A broadcast stream: every listener present when an event is added receives it. Delivery is a
// microtask by default, so a listener (or a `next()` waiter) made before a coroutine first
// suspends sees every later event; closing ends every listener and waiter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/base/change_notifier.h"
#include "toolkit/base/errors.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/future.h"
#include "toolkit/base/subscription.h"

namespace ui {

template <class T>
class Stream {
public:
  // `sync` delivers inside add() and close() instead of in a microtask.
  explicit Stream(bool sync = false) : _core(std::make_shared<Core>()) {
    _core->sync = sync;
    if (EventLoop* loop = EventLoop::current()) _core->origin = loop->token();
  }
  // Waiters of next() learn that no event will come; listeners are simply dropped.
  ~Stream() {
    _core->closed = true;
    auto listeners = std::move(_core->listeners);
    for (auto& l : listeners) {
      if (l.waiter && l.onDone) l.onDone();
    }
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  Subscription listen(std::function<void(const T&)> onData, VoidCallback onDone = {}) {
    if (_core->closed) {
      if (onDone) schedule([onDone] { onDone(); });
      return {};
    }
    const auto id = _core->add(std::move(onData), std::move(onDone), false);
    return Subscription([weak = std::weak_ptr<Core>(_core), id] {
      if (auto core = weak.lock()) core->remove(id);
    });
  }

  // The next event, or nullopt when the stream closes first.
  Future<std::optional<T>> next() {
    Completer<std::optional<T>> done;
    if (_core->closed) {
      done.complete(std::nullopt);
      return done.future();
    }
    auto id = std::make_shared<std::uint64_t>(0);
    *id = _core->add(
        [done, id, weak = std::weak_ptr<Core>(_core)](const T& event) {
          if (auto core = weak.lock()) core->remove(*id);
          if (!done.isCompleted()) done.complete(event);
        },
        [done] {
          if (!done.isCompleted()) done.complete(std::nullopt);
        },
        true);
    return done.future();
  }

  // Throws StateError after close().
  void add(T event) {
    if (_core->closed) throw StateError("cannot add an event to a closed stream");
    auto ids = _core->ids();
    auto deliver = [weak = std::weak_ptr<Core>(_core), ids = std::move(ids), event = std::move(event)] {
      auto core = weak.lock();
      if (!core) return;
      for (auto id : ids) {
        // Looked up each time: an earlier listener may have removed this one.
        if (auto fn = core->dataOf(id)) fn(event);
      }
    };
    schedule(std::move(deliver));
  }

  void close() {
    if (_core->closed) return;
    _core->closed = true;
    schedule([core = _core] {
      auto listeners = std::move(core->listeners);
      for (auto& l : listeners) {
        if (l.onDone) l.onDone();
      }
    });
  }

  bool isClosed() const { return _core->closed; }
  bool hasListener() const { return !_core->listeners.empty(); }

private:
  struct Listener {
    std::uint64_t id;
    std::function<void(const T&)> onData;
    VoidCallback onDone;
    bool waiter;
  };
  struct Core {
    std::vector<Listener> listeners;
    std::uint64_t nextId = 1;
    bool closed = false;
    bool sync = false;
    std::weak_ptr<LoopToken> origin;

    std::uint64_t add(std::function<void(const T&)> onData, VoidCallback onDone, bool waiter) {
      listeners.push_back({nextId, std::move(onData), std::move(onDone), waiter});
      return nextId++;
    }
    void remove(std::uint64_t id) {
      std::erase_if(listeners, [id](const Listener& l) { return l.id == id; });
    }
    std::vector<std::uint64_t> ids() const {
      std::vector<std::uint64_t> out;
      for (auto& l : listeners) out.push_back(l.id);
      return out;
    }
    std::function<void(const T&)> dataOf(std::uint64_t id) const {
      for (auto& l : listeners) {
        if (l.id == id) return l.onData;
      }
      return {};
    }
  };

  void schedule(Task task) {
    if (!_core->sync) {
      EventLoop* loop = EventLoop::current();
      if (!loop) {
        if (auto token = _core->origin.lock()) loop = token->loop;
      }
      if (loop) {
        loop->scheduleMicrotask(std::move(task));
        return;
      }
    }
    task();
  }

  std::shared_ptr<Core> _core;
};

}  // namespace ui
