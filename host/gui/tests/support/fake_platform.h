// A fake platform for the host core: records what the core asks of it, answers with values a test
// sets, and keeps asynchronous completions until the test finishes them. One lives per test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gui/geometry.h"
#include "host/gui/json.h"
#include "toolkit/base/event_loop.h"

namespace gui::testing {

class FakeWindow;
class FakeConnection;

// One text delivered to a window's module.
struct Delivery {
  int window_index;
  std::string text;
  size_t destroyed_connections;  // connections destroyed by then
};

struct FakePlatform {
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;
  static FakePlatform& Get();

  // The main queue behind RunOnMainThreadAsync, on a virtual clock.
  std::unique_ptr<ui::EventLoop> main_loop = ui::EventLoop::createVirtual();
  void RunMainQueue() { main_loop->runUntilIdle(); }

  // Every platform call, as "Name(args)", in order.
  std::vector<std::string> calls;
  bool Called(const std::string& call) const;

  Size screen{1440, 900};
  Point mouse;
  int terminate_calls = 0;
  std::function<void()> engine_shutdown_completion;
  json history = json::array();
  json font_families = json::array();
  bool writable = true;
  std::string xattr_value;

  // Asynchronous completions the core is waiting for.
  std::function<void(json)> open_panel_done;
  std::function<void(json)> save_panel_done;
  std::function<void(json)> clipboard_read_done;
  std::function<void(std::string)> popup_done;
  std::function<void()> print_done;
  json popup_menu;
  Point popup_position;

  // The thumbnail service stand-in.
  bool thumb_service_running = false;
  std::vector<json> thumb_requests;

  // Engine connections: ids handed out, ids destroyed (in order).
  std::int64_t next_connection_id = 1;
  std::vector<std::int64_t> destroyed_connections;
  std::vector<FakeConnection*> connections;

  // Every text delivered to any module, in order; outlives the windows.
  std::vector<Delivery> deliveries;
  std::vector<std::string> DeliveredTo(int window_index) const;

  // Fake windows, front to back among the shown ones.
  std::vector<FakeWindow*> stack;
  std::vector<FakeWindow*> windows;
};

}  // namespace gui::testing
