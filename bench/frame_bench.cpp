// Frames of standard scenes at 1280 x 800 and pixel ratio 2, each beside the same frames painted
// in full (every painter called, a new window image, as before repaint boundaries): a caret blink
// on a screen of 30 shadowed cards, a hover fade on one button, a 500-row list scrolled by 40
// units, and a first frame. `full_ms` is the full repaint of the same change, `ratio` is the
// retained frame's share of it. Last, a 2560 x 1600 page image drawn as a thumbnail, beside the
// same draw filtered from the whole image. Times are the process's processor time (the frames run
// on one thread), so that other work on the machine does not count.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include "toolkit/rendering/clip.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace {

using namespace std::chrono_literals;

constexpr ui::Size kWindow{1280, 800};
constexpr double kRatio = 2;
constexpr int kFullFrames = 20;

// Processor time, in the std::chrono style.
struct CpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return time_point(duration(std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec));
  }
};

// A painter that has nothing to do with the caret, counting its calls.
class StripesPainter final : public ui::CustomPainter {
public:
  explicit StripesPainter(int* calls) : _calls(calls) {}
  void paint(ui::Canvas& canvas, ui::Size size) override {
    ++*_calls;
    for (double x = 0; x < size.width; x += 8) {
      canvas.drawLine({x, 0}, {x + size.height, size.height}, ui::Paint{.color = ui::Color(0x30000000), .strokeWidth = 1});
    }
  }
  bool shouldRepaint(const ui::CustomPainter&) const override { return false; }

private:
  int* _calls;
};

ui::WidgetRef card(int i) {
  return ui::Surface({.color = ui::Colors::white,
                      .elevation = 4,
                      .borderRadius = ui::BorderRadius::circular(8),
                      .child = ui::Padding({.padding = ui::EdgeInsets::all(12),
                                            .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                 .children = {ui::Text("Card " + std::to_string(i)),
                                                                              ui::Text("A line of detail under the title")}})})});
}

// 30 shadowed cards in a grid, a striped painter and a focused text field with a blinking caret.
ui::WidgetRef cardScreen(int* painterCalls, ui::Key opacityKey = {}, double buttonOpacity = 1) {
  std::vector<ui::WidgetRef> rows;
  for (int r = 0; r < 6; ++r) {
    std::vector<ui::WidgetRef> cells;
    for (int c = 0; c < 5; ++c) {
      cells.push_back(ui::Expanded({.child = ui::Padding({.padding = ui::EdgeInsets::all(10), .child = card(r * 5 + c)})}));
    }
    rows.push_back(ui::SizedBox({.height = 110, .child = ui::Row({.children = std::move(cells)})}));
  }
  rows.push_back(ui::SizedBox({.height = 40,
                               .child = ui::Row({.children = {
                                                     ui::Expanded({.child = ui::TextField({.autofocus = true})}),
                                                     ui::Opacity({.opacity = buttonOpacity,
                                                                  .child = ui::Container({.color = ui::Color(0xFF1A73E8),
                                                                                          .width = 120,
                                                                                          .height = 36,
                                                                                          .child = ui::Center({.child = ui::Text("Button")})}),
                                                                  .key = opacityKey}),
                                                 }})}));
  rows.push_back(ui::CustomPaint({.painter = std::make_shared<StripesPainter>(painterCalls), .size = {1280, 60}}));
  return ui::Column({.children = std::move(rows)});
}

ui::WidgetRef longList(ui::ScrollController* controller) {
  return ui::ListView({.controller = controller,
                       .itemCount = 500,
                       .itemExtent = 40,
                       .itemBuilder = [](ui::BuildContext&, int i) {
                         return ui::Container({.padding = ui::EdgeInsets::symmetric(16, 10),
                                               .color = i % 2 ? ui::Color(0xFFF4F4F4) : ui::Colors::white,
                                               .child = ui::Text("Row " + std::to_string(i) + " of the long list")});
                       }});
}

// Milliseconds per frame of `frame` with every frame painted in full.
double fullFrameMs(ui::WidgetTester& tester, const std::function<void()>& frame) {
  ui::RenderView& view = tester.binding().renderView();
  view.setRepaintEverything(true);
  tester.pump();
  const auto start = CpuClock::now();
  for (int i = 0; i < kFullFrames; ++i) frame();
  const double ms = std::chrono::duration<double, std::milli>(CpuClock::now() - start).count() / kFullFrames;
  view.setRepaintEverything(false);
  tester.pump();
  return ms;
}

// Runs `frame` as the timed retained frame, then the same frames painted in full.
void measure(benchmark::State& state, ui::WidgetTester& tester, const std::function<void()>& frame,
             const std::function<void()>& afterRetained = {}) {
  double total = 0;
  for (auto _ : state) {
    const auto start = CpuClock::now();
    frame();
    total += std::chrono::duration<double, std::milli>(CpuClock::now() - start).count();
  }
  const double retained = total / double(state.iterations());
  auto pixels = [](const std::vector<ui::PixelRect>& rects) {
    double px = 0;
    for (const ui::PixelRect& r : rects) px += double(r.width) * r.height;
    return px;
  };
  // Of the last retained frame: what the host shows again, and what was drawn (less what shifted).
  const ui::RenderView& view = tester.binding().renderView();
  state.counters["damage_px"] = pixels(view.lastDamage());
  state.counters["redrawn_px"] = pixels(view.lastRedrawn());
  if (afterRetained) afterRetained();
  const double full = fullFrameMs(tester, frame);
  state.counters["full_ms"] = full;
  state.counters["retained_ms"] = retained;
  state.counters["ratio"] = full > 0 ? retained / full : 0;
}

void caretBlink(benchmark::State& state) {
  int calls = 0;
  ui::WidgetTester tester({.size = kWindow, .devicePixelRatio = kRatio});
  tester.pumpWidget(cardScreen(&calls));
  tester.pump();
  calls = 0;
  measure(
      state, tester, [&] { tester.pump(500ms); },  // one blink
      [&] { state.counters["painter_calls_per_blink"] = double(calls) / double(state.iterations()); });
}

void hoverFade(benchmark::State& state) {
  int calls = 0;
  ui::WidgetTester tester({.size = kWindow, .devicePixelRatio = kRatio});
  const ui::Key key = ui::ValueKey(std::string("button"));
  double opacity = 1;
  tester.pumpWidget(cardScreen(&calls, key, opacity));
  auto* fade = dynamic_cast<ui::RenderOpacity*>(&tester.renderBox(ui::find::byKey(key)));
  measure(state, tester, [&] {
    opacity = opacity > 0.6 ? 0.5 : opacity + 0.05;  // a step of the fade
    fade->setOpacity(opacity);
    tester.pump(16ms);
  });
}

void scrollList(benchmark::State& state) {
  ui::ScrollController controller;
  ui::WidgetTester tester({.size = kWindow, .devicePixelRatio = kRatio});
  tester.pumpWidget(longList(&controller));
  measure(state, tester, [&] {
    const double next = controller.offset() + 40;
    controller.jumpTo(next > controller.position().maxScrollExtent() ? 0 : next);
    tester.pump(16ms);
  });
}

// Milliseconds of the first frame of the card screen in a new window.
double firstFrameMs(bool repaintEverything) {
  int calls = 0;
  ui::WidgetTester tester({.size = kWindow, .devicePixelRatio = kRatio});
  tester.binding().renderView().setRepaintEverything(repaintEverything);
  const auto start = CpuClock::now();
  tester.pumpWidget(cardScreen(&calls));
  return std::chrono::duration<double, std::milli>(CpuClock::now() - start).count();
}

void firstFrame(benchmark::State& state) {
  // One untimed frame of each kind first: the first frames of a process page in the memory that
  // later windows reuse, which would count against whichever kind ran first.
  firstFrameMs(false);
  firstFrameMs(true);
  double total = 0;
  for (auto _ : state) total += firstFrameMs(false);
  double full = 0;
  for (int i = 0; i < 5; ++i) full += firstFrameMs(true);
  const double retained = total / double(state.iterations());
  state.counters["retained_ms"] = retained;
  state.counters["full_ms"] = full / 5;
  state.counters["ratio"] = retained / (full / 5);
}

// A page image drawn at 320 x 200 units and pixel ratio 2 (a quarter of its size): `retained_ms`
// from a new surface over the same pixels each time (as a texture's frames come), `kept_ms` from one
// image drawn again, `full_ms` filtered straight from the whole image.
void scaledPageImage(benchmark::State& state) {
  ui::Image page = ui::Image::blank(2560, 1600, ui::Colors::white);
  {
    ui::Canvas c(page);
    for (int i = 0; i < 200; ++i) {
      c.drawRect(ui::Rect::fromLTWH(100, 80 + i * 7.2, 2300 - (i % 7) * 180, 3),
                 ui::Paint{.color = ui::Color(0xFF202020)});
    }
  }
  cairo_surface_t* pixels = page.surface();
  const ui::Rect source = ui::Rect::fromLTWH(0, 0, 2560, 1600), thumbnail = ui::Rect::fromLTWH(0, 0, 320, 200);
  ui::Image target = ui::Image::blank(640, 400, ui::Colors::white);
  cairo_surface_set_device_scale(target.surface(), kRatio, kRatio);
  auto timed = [](const std::function<void()>& draw, int times) {
    const auto start = CpuClock::now();
    for (int i = 0; i < times; ++i) draw();
    return std::chrono::duration<double, std::milli>(CpuClock::now() - start).count() / times;
  };
  double total = 0;
  for (auto _ : state) {
    total += timed(
        [&] {
          ui::Image frame = ui::Image::adopt(cairo_image_surface_create_for_data(
              cairo_image_surface_get_data(pixels), CAIRO_FORMAT_ARGB32, 2560, 1600, cairo_image_surface_get_stride(pixels)));
          ui::Canvas(target).drawImageRect(frame, source, thumbnail);
        },
        1);
  }
  const double kept = timed([&] { ui::Canvas(target).drawImageRect(page, source, thumbnail); }, 20);
  const double full = timed(
      [&] {
        cairo_t* cr = cairo_create(target.surface());
        cairo_scale(cr, 320.0 / 2560, 200.0 / 1600);
        cairo_set_source_surface(cr, pixels, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
      },
      5);
  const double retained = total / double(state.iterations());
  state.counters["retained_ms"] = retained;
  state.counters["kept_ms"] = kept;
  state.counters["full_ms"] = full;
  state.counters["ratio"] = retained / full;
}

BENCHMARK(caretBlink)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(hoverFade)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(scrollList)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(scaledPageImage)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
