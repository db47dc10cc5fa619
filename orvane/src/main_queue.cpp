/*
 * Gathers tasks from any thread in a locked deque and runs them in batches from one idle source on
 * a GLib context.
 */
#include "main_queue.h"

#include <glib.h>

namespace orvane {

std::shared_ptr<MainQueue> MainQueue::create(GMainContext* context) {
  return std::shared_ptr<MainQueue>(new MainQueue(context));
}

MainQueue::MainQueue(GMainContext* context)
    : _context(g_main_context_ref(context != nullptr ? context : g_main_context_default())) {}

MainQueue::~MainQueue() { g_main_context_unref(_context); }

void MainQueue::post(std::function<void()> task) {
  std::lock_guard lock(_mutex);
  _tasks.push_back(std::move(task));
  // While the flag is set, an attached source has yet to take the deque, so it will take this task
  // too.
  if (_scheduled) return;
  _scheduled = true;
  // One source drains everything queued so far, which keeps the order across connections.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // The source owns a strong reference, so the queue outlives its other owners until the source is
  // destroyed.
  auto* keep = new std::shared_ptr<MainQueue>(shared_from_this());
  g_source_set_callback(
      source, [](gpointer data) -> gboolean { return drain((*static_cast<std::shared_ptr<MainQueue>*>(data)).get()); },
      keep, [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
  g_source_attach(source, _context);
  g_source_unref(source);
}

int MainQueue::drain(void* self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(queue->_mutex);
    tasks.swap(queue->_tasks);
    queue->_scheduled = false;
  }
  // The lock is released by now, so a task may call post, which then attaches a new source.
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

}  // namespace orvane
