#include "host/gui/thumb_service.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gui/facts.h"
#include "host/gui/log.h"
#include "host/gui/platform.h"

namespace gui {

namespace {

// The one worker of the process: pending jobs oldest first, finished jobs waiting for the main
// thread. One mutex guards both lists and the stop flag.
struct Worker {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::deque<std::unique_ptr<ThumbTask>> pending;
  std::vector<std::unique_ptr<ThumbTask>> finished;
};

// The service is process-wide by design; the owner is touched on the main thread only, and the
// worker reaches its own state through the pointer it was started with.
struct Owner {
  std::unique_ptr<ThumbService> service;
  std::unique_ptr<Worker> worker;
};

Owner& TheOwner() {
  static Owner owner;
  return owner;
}

Worker& WorkerOf(const ThumbService* service) {
  GUI_CHECK(service == TheOwner().service.get());
  return *TheOwner().worker;
}

void DeliverFinished() {
  GUI_CHECK(IsMainThread());
  ThumbService* service = ThumbService::Get();
  if (service == nullptr) return;
  Worker& worker = WorkerOf(service);
  std::vector<std::unique_ptr<ThumbTask>> done;
  {
    std::lock_guard lock(worker.mutex);
    done.swap(worker.finished);
  }
  for (const auto& task : done) {
    if (ThumbTaskProvider* provider = task->provider.get())
      provider->OnThumbTaskFinished(ThumbLoadAnswer(task->request_id, task->seconds, task->error));
  }
}

void Run(Worker* worker) {
  GUI_CHECK(!IsMainThread());
  for (;;) {
    std::unique_ptr<ThumbTask> task;
    {
      std::unique_lock lock(worker->mutex);
      worker->wake.wait(lock, [worker] { return worker->stop || !worker->pending.empty(); });
      if (worker->stop) return;
      task = std::move(worker->pending.front());
      worker->pending.pop_front();
    }
    if (!task->provider) continue;
    task->RunOnBackgroundThread();
    std::lock_guard lock(worker->mutex);
    worker->finished.push_back(std::move(task));
    RunOnMainThreadAsync(DeliverFinished, 0);
  }
}

}  // namespace

void ThumbService::Start() {
  GUI_CHECK(IsMainThread());
  Owner& owner = TheOwner();
  GUI_CHECK(owner.service == nullptr);
  owner.worker = std::make_unique<Worker>();
  owner.worker->thread = std::thread(Run, owner.worker.get());
  owner.service = std::make_unique<ThumbService>();
}

void ThumbService::Shutdown() {
  GUI_CHECK(IsMainThread());
  Owner& owner = TheOwner();
  GUI_CHECK(owner.service != nullptr);
  Worker& worker = *owner.worker;
  {
    std::lock_guard lock(worker.mutex);
    worker.stop = true;
  }
  worker.wake.notify_all();
  GUI_CHECK(worker.thread.joinable());
  worker.thread.join();
  // Jobs still pending or not yet delivered go with the service.
  owner.service.reset();
  owner.worker.reset();
}

ThumbService* ThumbService::Get() { return TheOwner().service.get(); }

void ThumbService::RequestThumb(WeakPtr<ThumbTaskProvider> provider, const json& request) {
  GUI_CHECK(IsMainThread());
  ThumbTaskProvider* requester = provider.get();
  GUI_CHECK(requester != nullptr);
  GUI_CHECK(request.at("_name").get<std::string>() == "/Thumb.Load");
  // Everything is read first: a bad field fails the request before any work starts.
  const auto id = static_cast<std::int32_t>(CheckedInteger(request.at("_id"), "_id", INT32_MIN, INT32_MAX));
  const std::string url = request.at("url").get<std::string>();
  const std::string password = request.at("password").get<std::string>();
  const auto page_index = static_cast<std::uint64_t>(
      CheckedInteger(request.at("pageIndex"), "pageIndex", 0, std::numeric_limits<std::int64_t>::max()));
  const double width = request.at("width").get<double>();
  const double height = request.at("height").get<double>();
  std::string output_path = request.at("output").get<std::string>();
  const bool dark = request.at("isDark").get<bool>();
  const float dark_exclusion_value = CheckedFloat(request.at("darkExclusionValue"), "darkExclusionValue");
  Worker& worker = WorkerOf(this);

  std::unique_ptr<ThumbTask> task = requester->CreateThumbTask(url, password);
  if (task == nullptr) {
    // The module waits for an answer with its id: say that nothing was drawn.
    Log("[thumb] cannot open " + url);
    RunOnMainThreadAsync(
        [provider, id] {
          if (ThumbTaskProvider* target = provider.get())
            target->OnThumbTaskFinished(ThumbLoadAnswer(id, 0, "the document cannot be opened"));
        },
        0);
    return;
  }
  task->provider = provider;
  task->request_id = id;
  task->page_index = page_index;
  task->width = width;
  task->height = height;
  task->output_path = std::move(output_path);
  task->dark = dark;
  task->dark_exclusion_value = dark_exclusion_value;
  {
    std::lock_guard lock(worker.mutex);
    worker.pending.push_back(std::move(task));
  }
  worker.wake.notify_all();
}

}  // namespace gui
