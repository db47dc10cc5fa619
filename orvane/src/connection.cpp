/*
 * Runs a connection's worker thread and carries its traffic both ways. The main thread puts parsed
 * JSON messages into an inbox; the worker takes them out in order, hands them to `dispatch`, and
 * does idle work when none waits. Answers, events and frames travel back as closures posted to the
 * services' queue, where the client's callbacks run. One mutex guards the inbox, the closing flag
 * and the hooks through which the main thread interrupts work in progress. The object must be
 * owned by a shared_ptr before `start`, because posted closures hold a reference to it.
 */
#include "connection.h"

#include "engine_services.h"
#include "mupdf.h"
#include "orvane.h"

#include <nlohmann/json.hpp>

#include "fileio/json_limits.h"

#include <unordered_set>

namespace orvane {

// The closure owns the text, so the pointer the callback gets is good only for the length of that
// call.
void EngineServices::postBreadcrumb(std::string text) {
  if (breadcrumb == nullptr) return;
  queue->post([callback = breadcrumb, text = std::move(text)] { callback(text.c_str()); });
}

void EngineServices::postCapture(std::string message) {
  if (captureMessage == nullptr) return;
  queue->post([callback = captureMessage, message = std::move(message)] { callback(message.c_str(), nullptr); });
}

// The pool is made at the first call. A failure is caught inside the call_once body, which
// therefore counts as done: later calls return null and do not try again, so callers must cope
// with null.
RenderPool* EngineServices::renderPool() {
  std::call_once(_poolMade, [this] {
    try {
      _pool = std::make_unique<RenderPool>(*base, RenderPool::defaultThreads());
    } catch (const std::exception& e) {
      postCapture(std::string("[orvane] no frame workers: ") + e.what());
    }
  });
  return _pool.get();
}

namespace {

// A name that is absent or not a string gives an empty string, which `dispatch` reports as a
// request without a name.
std::string nameOf(const Json& message) {
  auto it = message.find("_name");
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Requests that the module sends without waiting for an answer.
const std::unordered_set<std::string>& oneWayNames() {
  static const std::unordered_set<std::string> names = {
      "getPasswordComplete", "/SetBrightness", "/Input", "/Cursor.Update", "/Form.KillFocus",
      "/Form.Undo", "/Form.Redo", "/Form.Paste", "selectAll", "stopScrolling", "viewport",
      "/DidChangeView", "setTwoUpView", "/Paint.Invalidate", "/Paint.LinkOverlay", "/Find.Start",
      "/Find.Stop", "/Find.Select", "/Task.Cancel"};
  return names;
}

}  // namespace

Connection::Connection(std::shared_ptr<EngineServices> services, uint64_t id, ClientBlock* block)
    : _services(std::move(services)), _id(id), _block(block) {}

// The last reference may be dropped on the worker thread itself. A thread cannot join itself, and
// destroying a joinable std::thread ends the process, so in that case it is detached.
Connection::~Connection() {
  if (_thread.joinable()) {
    if (_thread.get_id() == std::this_thread::get_id()) _thread.detach();
    else _thread.join();
  }
}

bool Connection::testing() const { return _services->testing.load(); }

void Connection::start() { _thread = std::thread([this] { run(); }); }

Json parsePeerJson(std::string_view text) {
  try {
    return fileio::parseJsonLimited<Json>(false, text.begin(), text.end());
  } catch (const fileio::JsonTooDeep&) {
    return Json(Json::value_t::discarded);
  }
}

// Parsing happens before the lock is taken, so a long message does not hold up the worker. The
// name is read first because the message is moved into the inbox.
void Connection::receive(const void* data, size_t length) {
  auto message = std::make_unique<Json>(parsePeerJson(std::string_view(static_cast<const char*>(data), length)));
  if (message->is_discarded() || !message->is_object()) {
    // Without a well-formed envelope there is no "_id" to answer.
    _services->postBreadcrumb("[orvane] dropped a message that is not a JSON object");
    return;
  }
  const std::string name = nameOf(*message);
  std::lock_guard lock(_mutex);
  // What arrives after `close` is dropped without an answer.
  if (_closing) return;
  _inbox.push_back(std::move(message));
  // A message that makes the frame stale aborts the render; another one merely has the drawing
  // handed over, so the frame still gets finished.
  if (_abort && makesFrameStale(name)) _abort();
  else if (_handOver) _handOver();
  _wake.notify_one();
}

// Asks the worker to stop but does not wait for it; `join` does. The flag is set under the lock
// that the hook setters take, so a hook set at the same moment is either called here or sees
// `_closing` itself.
void Connection::close() {
  std::lock_guard lock(_mutex);
  _closing = true;
  if (_abort) _abort();
  // MuPDF reads the flag while it works; setting it from another thread is what it is for.
  if (_interrupt != nullptr) *_interrupt = 1;
  _wake.notify_one();
}

// The flag comes first, and client callbacks test it when they run, so those already queued are
// dropped as well.
void Connection::stopWithoutCallbacks() {
  _silenced = true;
  close();
}

void Connection::join() {
  if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
}

// The close may have come before the hook was there to be called, so it is called at once in that
// case.
void Connection::setAbort(std::function<void()> abort) {
  std::lock_guard lock(_mutex);
  _abort = std::move(abort);
  if (_abort && _closing) _abort();
}

void Connection::setHandOver(std::function<void()> handOver) {
  std::lock_guard lock(_mutex);
  _handOver = std::move(handOver);
  if (_handOver && !_inbox.empty()) _handOver();
}

// `close` writes through the pointer from another thread. The flag must therefore stay alive until
// this has been called with null.
void Connection::setInterruptible(int* flag) {
  std::lock_guard lock(_mutex);
  _interrupt = flag;
  if (flag != nullptr && _closing) *flag = 1;
}

// Taking the lock keeps the notification from falling between the worker's test of its condition
// and its wait, where it would be lost.
void Connection::wake() {
  std::lock_guard lock(_mutex);
  _wake.notify_one();
}

bool Connection::isOneWay(const std::string& name) const { return oneWayNames().count(name) != 0; }

// The worker's whole life. A failure in making the context, in `opened` or in idle work is
// captured and the loop goes on, so that requests still get answers; `_ctx` stays null when there
// is no context.
void Connection::run() {
  std::unique_ptr<ThreadContext> context;
  try {
    context = std::make_unique<ThreadContext>(*_services->base, !testing());
    _ctx = context->get();
  } catch (const std::exception& e) {
    _services->postCapture(std::string("[orvane] no MuPDF context for a connection: ") + e.what());
  }
  try {
    opened();
  } catch (const std::exception& e) {
    _services->postCapture(std::string("[orvane] opening a connection failed: ") + e.what());
  }
  for (;;) {
    std::unique_ptr<Json> message;
    {
      std::unique_lock lock(_mutex);
      // `hasIdleWork` runs here with the inbox's lock held, so an override must not call anything
      // that takes it, such as `wake` or `setAbort`.
      _wake.wait(lock, [&] { return _closing || !_inbox.empty() || hasIdleWork(); });
      // Closing wins over waiting messages: what is left in the inbox gets no answer.
      if (_closing) break;
      if (!_inbox.empty()) {
        message = std::move(_inbox.front());
        _inbox.pop_front();
      }
    }
    if (message) {
      dispatch(*message);
      continue;
    }
    try {
      idleWork();
    } catch (const std::exception& e) {
      _services->postCapture(std::string("[orvane] rendering failed: ") + e.what());
    }
  }
  try {
    closing();
  } catch (const std::exception& e) {
    _services->postCapture(std::string("[orvane] closing a connection failed: ") + e.what());
  }
  // `closing` may still use the context, so it goes only now, and on the thread that made it.
  _ctx = nullptr;
  context.reset();
  // Everything this connection posted is queued before did-close, so did-close comes last.
  auto self = shared_from_this();
  // The closure's reference keeps the connection alive until did-close has run. `retire` is called
  // even when callbacks are silenced.
  _services->queue->post([self] {
    if (!self->_silenced && self->_block->did_close != nullptr) self->_block->did_close(self->_block->user);
    if (self->_services->retire) self->_services->retire(self->_id);
  });
}

// Turns whatever a handler throws into a failure reply, unless the message is one-way.
// RequestError must be caught before std::exception, its base, or its code would be lost and a
// plain refusal captured as a fault.
void Connection::dispatch(Json& message) {
  const std::string name = nameOf(message);
  const bool oneWay = isOneWay(name);
  try {
    // Answered here without reaching `handle`. A repeated request is answered again, but
    // will-close is sent once; the thread runs on until `close` is called.
    if (name == "/Close") {
      reply(message, Json::object());
      if (!_willCloseSent) {
        _willCloseSent = true;
        post([](ClientBlock* block) {
          if (block->will_close != nullptr) block->will_close(block->user);
        });
      }
      return;
    }
    if (!handle(name, message) && !oneWay) {
      replyFailure(message, name.empty() ? "request without a name" : "unknown request: " + name);
    }
  } catch (const RequestError& e) {
    if (!oneWay) replyFailure(message, e.what(), e.code());
  } catch (const MuError& e) {
    if (!oneWay) replyFailure(message, e.what());
  } catch (const std::exception& e) {
    _services->postCapture("[orvane] " + name + " failed: " + e.what());
    if (!oneWay) replyFailure(message, e.what());
  }
}

// The replace handler puts U+FFFD for invalid UTF-8, where the default would throw and lose the
// event.
void Connection::sendEvent(const Json& event) {
  deliverBytes(event.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The payload's keys are written over the envelope's, which is how `replyFailure` turns "_success"
// to false. A request without an integer "_id" is answered to 0, and a payload that is not an
// object adds nothing.
void Connection::reply(const Json& request, Json payload) {
  Json answer = Json::object();
  answer["_name"] = "RE:" + nameOf(request);
  auto id = request.find("_id");
  answer["_to"] = id != request.end() && id->is_number_integer() ? id->get<int64_t>() : 0;
  answer["_success"] = true;
  if (payload.is_object()) {
    for (auto& [key, value] : payload.items()) answer[key] = std::move(value);
  }
  sendEvent(answer);
}

void Connection::replyFailure(const Json& request, const std::string& error, int code) {
  Json payload = {{"_success", false}, {"_error", error}};
  if (code != 0) payload["_errorCode"] = code;
  reply(request, std::move(payload));
}

void Connection::deliverBytes(std::string bytes) {
  post([bytes = std::move(bytes)](ClientBlock* block) {
    if (block->message != nullptr) {
      block->message(block->user, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  });
}

// Frames are numbered as they are queued: if 7 and 8 both wait, the closure of 7 sees 8 as the
// latest and lets its frame go. The shared_ptr around the unique_ptr keeps the closure copyable.
// Ownership passes to the client only at `release`.
void Connection::deliverFrame(std::unique_ptr<orvane_frame_s> frame) {
  const uint64_t sequence = ++_frameSequence;
  auto holder = std::make_shared<std::unique_ptr<orvane_frame_s>>(std::move(frame));
  auto self = shared_from_this();
  _services->queue->post([self, sequence, holder] {
    // A newer frame is already queued behind this one: the module would only see it replaced.
    if (self->_silenced || sequence != self->_frameSequence.load()) return;
    ClientBlock* block = self->_block;
    // Nobody would release a frame handed to a host connection that is gone.
    if (block->frame == nullptr || block->connection == nullptr) return;
    block->frame(block->user, holder->release());
  });
}

void Connection::setCursor(const std::string& name) {
  post([name](ClientBlock* block) {
    if (block->set_cursor != nullptr) block->set_cursor(block->user, name.c_str());
  });
}

void Connection::breadcrumb(const std::string& text) { _services->postBreadcrumb(text); }

// `_silenced` is tested when the closure runs, not when it is queued.
void Connection::post(std::function<void(ClientBlock*)> callback) {
  auto self = shared_from_this();
  _services->queue->post([self, callback = std::move(callback)] {
    if (!self->_silenced) callback(self->_block);
  });
}

}  // namespace orvane
