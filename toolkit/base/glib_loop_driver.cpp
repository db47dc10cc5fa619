/*
 * Runs an EventLoop inside a GLib main context through a custom GSource. Before GLib polls,
 * prepare turns the loop's next deadline into a poll timeout; afterwards check asks for pending
 * work again, and dispatch runs the loop until it is idle.
 */
#include "toolkit/base/glib_loop_driver.h"

#include <glib.h>

namespace ui {

namespace {

struct LoopSource {
  // Must stay the first member: GLib hands out the GSource at the start of the block, and the
  // casts below rely on that.
  GSource base;
  EventLoop* loop;
};

gboolean prepare(GSource* source, gint* timeout) {
  EventLoop& loop = *reinterpret_cast<LoopSource*>(source)->loop;
  if (loop.hasPendingWork()) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = -1;
  if (auto deadline = loop.nextDeadline()) {
    // With 1200 left, (1200 + 999) / 1000 gives 2 ms. A deadline already past is clamped to 0,
    // because GLib takes a negative timeout as no limit.
    const auto remaining = *deadline - loop.now();
    // Rounded up: waking a little late is harmless, waking early spins.
    const auto ms = (remaining.count() + 999) / 1000;
    *timeout = static_cast<gint>(std::max<decltype(remaining.count())>(0, ms));
  }
  return FALSE;
}

gboolean check(GSource* source) { return reinterpret_cast<LoopSource*>(source)->loop->hasPendingWork(); }

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<LoopSource*>(source)->loop->runUntilIdle();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kFuncs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

GlibLoopDriver::GlibLoopDriver(EventLoop& loop, GMainContext* context)
    : _loop(loop), _context(context ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default())) {
  _source = g_source_new(&kFuncs, sizeof(LoopSource));
  reinterpret_cast<LoopSource*>(_source)->loop = &_loop;
  g_source_set_name(_source, "ui::EventLoop");
  g_source_attach(_source, _context);
  _loop.setDriver(this);
}

GlibLoopDriver::~GlibLoopDriver() {
  _loop.setDriver(nullptr);
  g_source_destroy(_source);
  g_source_unref(_source);
  g_main_context_unref(_context);
}

void GlibLoopDriver::wake() { g_main_context_wakeup(_context); }

}  // namespace ui
