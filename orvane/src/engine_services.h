// What every connection shares: the main queue, the MuPDF base context and the host's callbacks.
#pragma once

#include "faces.h"
#include "main_queue.h"
#include "mupdf.h"
#include "render_pool.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvane {

struct EngineServices {
  std::shared_ptr<MainQueue> queue;
  std::unique_ptr<BaseContext> base;
  std::atomic<bool> testing{false};
  FaceCatalog faces;
  void (*breadcrumb)(const char*) = nullptr;
  void (*captureMessage)(const char*, const char*) = nullptr;
  // Main thread: forgets a connection once its did-close was delivered.
  std::function<void(uint64_t)> retire;

  // Any thread; the callbacks run on the main context.
  void postBreadcrumb(std::string text);
  void postCapture(std::string message);

  EngineServices() = default;
  ~EngineServices();
  EngineServices(const EngineServices&) = delete;
  EngineServices& operator=(const EngineServices&) = delete;

  // Once `base` is made: starts the frame workers on a thread of their own, so that they are
  // ready by the time the first document is read.
  void startRenderPool();
  // The frame workers, waited for; started here when nothing started them. Null when no thread
  // could start.
  RenderPool* renderPool();

 private:
  void makeRenderPool();

  std::once_flag _poolStarted;
  std::thread _poolStarter;
  // Ends before the base context it cloned.
  std::unique_ptr<RenderPool> _pool;
};

}  // namespace orvane
