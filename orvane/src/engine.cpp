// The C interface: the process-wide engine state and its connections.
#include "connection.h"
#include "document_connection.h"
#include "engine_services.h"
#include "processing_connection.h"
#include "orvane.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// The mutex guards the other fields. The engine is stopped while `services` is null, running while
// it is set, and shutting down while `stopping` is true as well; in that last state neither a
// start nor a new connection is accepted.
struct Engine {
  std::mutex mutex;
  std::shared_ptr<EngineServices> services;  // null while stopped
  bool stopping = false;
  bool testing = false;
  // Starts at 1 because id 0 would make the null handle, which stands for failure. The count goes
  // on over a shutdown, so a handle from before a restart matches no later connection.
  uint64_t nextId = 1;
  std::map<uint64_t, std::shared_ptr<Connection>> connections;
};

Engine& engine() {
  static Engine instance;
  return instance;
}

// Handles are ids, never addresses, so a stale handle cannot reach another connection.
orvane_connection_t toHandle(uint64_t id) { return reinterpret_cast<orvane_connection_t>(static_cast<uintptr_t>(id)); }
uint64_t fromHandle(orvane_connection_t handle) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)); }

// The shared pointer keeps the connection alive after the lock is released, so the caller can use
// it while another thread retires it.
std::shared_ptr<Connection> find(orvane_connection_t handle) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  auto it = e.connections.find(fromHandle(handle));
  return it == e.connections.end() ? nullptr : it->second;
}

// Takes the connection out of the map under the lock but joins it after the lock is gone, so other
// calls into the engine do not wait for its thread. An id that a shutdown has already taken is
// ignored.
void retire(uint64_t id) {
  std::shared_ptr<Connection> connection;
  {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    auto it = e.connections.find(id);
    if (it == e.connections.end()) return;
    connection = std::move(it->second);
    e.connections.erase(it);
  }
  connection->join();
}

}  // namespace
}  // namespace orvane

using namespace orvane;

extern "C" {

void ORVANE_Start(const char* unicode_data_path, ORVANE_BreadcrumbCallback breadcrumb,
                  ORVANE_CaptureMessageCallback capture_message) {
  ORVANE_StartOnContext(unicode_data_path, breadcrumb, capture_message, nullptr);
}

void ORVANE_StartOnContext(const char*, ORVANE_BreadcrumbCallback breadcrumb,
                           ORVANE_CaptureMessageCallback capture_message, GMainContext* context) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  if (e.services || e.stopping) return;
  auto services = std::make_shared<EngineServices>();
  // The queue and the callbacks are set before the base context is made, because a failure there
  // is reported through them.
  services->queue = MainQueue::create(context);
  services->breadcrumb = breadcrumb;
  services->captureMessage = capture_message;
  services->testing = e.testing;
  services->retire = retire;
  try {
    services->base = std::make_unique<BaseContext>();
  } catch (const std::exception& error) {
    services->postCapture(std::string("[orvane] the engine cannot start: ") + error.what());
    return;
  }
  // Published last: a failed start leaves the engine stopped, and a later start can try again.
  e.services = std::move(services);
}

// Stops in three steps: the connections are taken and told to stop here, joined on a thread of
// their own, and the services are let go on the main queue. Without a running engine nothing
// happens, and `completion` is not called.
void ORVANE_Shutdown(ORVANE_CompletionCallback completion) {
  Engine& e = engine();
  std::shared_ptr<EngineServices> services;
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(e.mutex);
    if (!e.services || e.stopping) return;
    services = e.services;
    e.stopping = true;
    for (auto& [id, connection] : e.connections) connections.push_back(connection);
    e.connections.clear();
  }
  for (auto& connection : connections) connection->stopWithoutCallbacks();
  // Joining may wait for a render to notice its abort; the main thread must not wait for that.
  std::thread([services, connections = std::move(connections), completion]() mutable {
    for (auto& connection : connections) connection->join();
    connections.clear();
    auto queue = services->queue;
    queue->post([services, completion]() mutable {
      Engine& e = engine();
      {
        // Both fields change under one lock, so a start sees the engine either still stopping or
        // fully stopped. `completion` runs after the lock is released and may therefore start the
        // engine again; under the lock that would deadlock.
        std::lock_guard lock(e.mutex);
        e.services.reset();
        e.stopping = false;
      }
      services.reset();
      if (completion != nullptr) completion();
    });
  }).detach();
}

void ORVANE_SetTesting(int32_t testing) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  // Remembered apart from the services, so a value set while the engine is stopped holds for the
  // next start.
  e.testing = testing != 0;
  if (e.services) e.services->testing = e.testing;
}

orvane_connection_t ORVANE_CreateConnection(int32_t type, const char* params, ClientBlock* block) {
  Engine& e = engine();
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(e.mutex);
    if (!e.services || e.stopping || block == nullptr) return nullptr;
    const uint64_t id = e.nextId++;
    if (type == 0) {
      connection = std::make_shared<DocumentConnection>(e.services, id, block, params != nullptr ? params : "");
    } else if (type == 1) {
      connection = std::make_shared<ProcessingConnection>(e.services, id, block);
    } else {
      return nullptr;
    }
    // Registered before it starts, so the connection can already be found by its handle while
    // start runs outside the lock.
    e.connections.emplace(id, connection);
  }
  connection->start();
  return toHandle(connection->id());
}

void ORVANE_Send(orvane_connection_t handle, const void* data, size_t length) {
  if (data == nullptr && length != 0) return;
  if (auto connection = find(handle)) connection->receive(data, length);
}

// The connection stays in the map after this; retire removes it.
void ORVANE_CloseConnection(orvane_connection_t handle) {
  if (auto connection = find(handle)) connection->close();
}

const char* OrvaneFrame_GetMetrics(const orvane_frame_t* frame) {
  return frame != nullptr ? frame->metrics.c_str() : "";
}

// The pixels, like the metrics text, belong to the frame and are gone once it is destroyed.
const void* OrvaneFrame_GetBuffer(const orvane_frame_t* frame) {
  return frame != nullptr ? frame->pixels.get() : nullptr;
}

int32_t OrvaneFrame_GetWidth(const orvane_frame_t* frame) { return frame != nullptr ? frame->width : 0; }
int32_t OrvaneFrame_GetHeight(const orvane_frame_t* frame) { return frame != nullptr ? frame->height : 0; }
int32_t OrvaneFrame_GetStride(const orvane_frame_t* frame) { return frame != nullptr ? frame->stride : 0; }

void OrvaneFrame_Destroy(orvane_frame_t* frame) { delete frame; }

}  // extern "C"
