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
  EngineServices(const EngineServices&) = delete;
  EngineServices& operator=(const EngineServices&) = delete;

  // The frame workers, made at the first need. Null when no thread could start.
  RenderPool* renderPool();

 private:
  std::once_flag _poolMade;
  // Ends before the base context it cloned.
  std::unique_ptr<RenderPool> _pool;
};

}  // namespace orvane
