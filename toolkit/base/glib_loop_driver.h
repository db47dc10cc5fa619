// Drives an EventLoop from a GLib main context: the program's way of running module instances
// on the main thread next to GTK.
#pragma once

#include "toolkit/base/event_loop.h"

typedef struct _GSource GSource;
typedef struct _GMainContext GMainContext;

namespace ui {

class GlibLoopDriver final : public LoopDriver {
public:
  // Attaches to `context` (the default context when null). The loop should use the real clock.
  explicit GlibLoopDriver(EventLoop& loop, GMainContext* context = nullptr);
  ~GlibLoopDriver() override;
  GlibLoopDriver(const GlibLoopDriver&) = delete;
  GlibLoopDriver& operator=(const GlibLoopDriver&) = delete;

  void wake() override;

private:
  EventLoop& _loop;
  GMainContext* _context;
  GSource* _source;
};

}  // namespace ui
