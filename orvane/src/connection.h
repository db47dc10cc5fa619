// One engine connection: a thread of its own that takes the module's messages in order and sends
// answers, events and frames back through the main queue.
#pragma once

#include "frame.h"
#include "main_queue.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct ClientBlock;
typedef struct fz_context fz_context;

namespace orvane {

using Json = nlohmann::ordered_json;

class BaseContext;
struct EngineServices;

// JSON from a peer; discarded when malformed or nested too deeply to handle safely.
Json parsePeerJson(std::string_view text);

// A request that cannot be served; becomes a failure reply.
class RequestError : public std::runtime_error {
 public:
  explicit RequestError(const std::string& message, int code = 0)
      : std::runtime_error(message), _code(code) {}
  int code() const { return _code; }

 private:
  int _code;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<EngineServices> services, uint64_t id, ClientBlock* block);
  virtual ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  uint64_t id() const { return _id; }

  // Main thread.
  void start();
  void receive(const void* data, size_t length);
  void close();                  // did-close follows
  void stopWithoutCallbacks();   // engine shutdown
  void join();

 protected:
  // Worker thread.
  virtual void opened() {}
  // Handles one request or one-way message; returns false for a name it does not know.
  virtual bool handle(const std::string& name, const Json& message) = 0;
  // Messages that get no reply (the module sends them without waiting).
  virtual bool isOneWay(const std::string& name) const;
  // Messages after which a render in progress is stale.
  virtual bool makesFrameStale(const std::string&) const { return false; }
  // Work to do once no message is waiting; returns when done or interrupted.
  virtual bool hasIdleWork() const { return false; }
  virtual void idleWork() {}
  virtual void closing() {}

  fz_context* ctx() const { return _ctx; }
  bool testing() const;
  EngineServices& services() const { return *_services; }

  void sendEvent(const Json& event);
  // An event already written as JSON.
  void deliverBytes(std::string bytes);
  void reply(const Json& request, Json payload);
  void replyFailure(const Json& request, const std::string& error, int code = 0);
  void deliverFrame(std::unique_ptr<orvane_frame_s> frame);
  void setCursor(const std::string& name);
  void breadcrumb(const std::string& text);

  // Set while a render runs, so that the main thread can abort it; runs under the inbox's lock.
  void setAbort(std::function<void()> abort);
  // Set while this thread draws a part of a frame itself, so that a message that does not make the
  // frame stale hands that part to a worker and is answered at once; runs under the inbox's lock,
  // and at once when a message waits already.
  void setHandOver(std::function<void()> handOver);
  // While set, closing the connection sets the flag (a MuPDF cookie's abort), so that work done
  // ahead of need does not hold up the close. Null to end.
  void setInterruptible(int* flag);
  // Any thread: has the worker look at `hasIdleWork` again.
  void wake();

 private:
  void run();
  void dispatch(Json& message);
  void post(std::function<void(ClientBlock*)> callback);

  std::shared_ptr<EngineServices> _services;
  const uint64_t _id;
  ClientBlock* const _block;
  fz_context* _ctx = nullptr;

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::unique_ptr<Json>> _inbox;
  bool _closing = false;
  std::function<void()> _abort;
  std::function<void()> _handOver;
  int* _interrupt = nullptr;
  std::thread _thread;

  std::atomic<bool> _silenced{false};
  std::atomic<uint64_t> _frameSequence{0};
  bool _willCloseSent = false;
};

}  // namespace orvane
