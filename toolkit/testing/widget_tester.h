// Mounts a widget tree in a headless window on a virtual clock, pumps frames, finds widgets and
// reads their geometry, and renders the window to PNG.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/base/instance.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/binding.h"

namespace ui {

using namespace std::chrono_literals;

struct WidgetTesterOptions {
  Size size{800, 600};
  double devicePixelRatio = 1;
};

class WidgetTester {
public:
  explicit WidgetTester(WidgetTesterOptions options = {});
  ~WidgetTester();
  WidgetTester(const WidgetTester&) = delete;
  WidgetTester& operator=(const WidgetTester&) = delete;

  Instance& instance() { return *_instance; }
  EventLoop& loop() { return _instance->loop(); }
  WidgetsBinding& binding() { return *_binding; }

  // Shows `widget` as the window's root and draws a frame.
  void pumpWidget(WidgetRef widget, Duration duration = Duration{0});
  // Moves the virtual clock by `duration` (firing timers), then draws a frame.
  void pump(Duration duration = Duration{0});
  // Pumps frames `step` apart until none is requested; returns how many ran. Throws StateError
  // when frames keep coming after `timeout` of virtual time.
  int pumpAndSettle(Duration step = 16ms, Duration timeout = 10s);
  void setSurfaceSize(Size size, std::optional<double> devicePixelRatio = std::nullopt);

  std::vector<Element*> findAll(const Finder& finder) const;
  bool any(const Finder& finder) const { return !findAll(finder).empty(); }
  // The only match; throws StateError when there is none or more than one.
  Element& element(const Finder& finder) const;
  template <class W>
  const W& widget(const Finder& finder) const {
    return dynamic_cast<const W&>(element(finder).widget());
  }
  template <class S>
  S& state(const Finder& finder) const {
    return dynamic_cast<S&>(*element(finder).stateOrNull());
  }

  RenderBox& renderBox(const Finder& finder) const;
  Size getSize(const Finder& finder) const;
  Rect getRect(const Finder& finder) const;  // window coordinates
  Offset getTopLeft(const Finder& finder) const { return getRect(finder).topLeft(); }
  Offset getCenter(const Finder& finder) const { return getRect(finder).center(); }

  HitTestResult hitTestAt(Offset windowPosition) { return _binding->hitTest(windowPosition); }
  // The last frame; draws one first when something changed since.
  Image renderImage();
  void renderToPng(const std::filesystem::path& path);

private:
  void drawFrame();
  std::unique_ptr<Instance> _instance;
  std::optional<Instance::Scope> _scope;
  std::unique_ptr<WidgetsBinding> _binding;
};

}  // namespace ui
