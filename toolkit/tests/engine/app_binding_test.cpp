/*
 * Runs whole engines against a fake host and checks that a widget tree started with runApp is
 * drawn, rebuilt, fed with input and disposed. Metrics, settings, pointers and keys go in through
 * the Engine; frames, frame requests and cursors come out in the FakeEmbedderHost. The work
 * crosses between event loops, so a test pumps before it looks at results, and a changed tree
 * shows up only after a later beginFrame. Widgets report back through the globals gDispose, gMedia
 * and gHeard, which are cleared before each use.
 */
#include "toolkit/engine/app_binding.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/tests/engine/support/fake_embedder_host.h"

using namespace std::chrono_literals;

namespace ui {
namespace {

using testing::FakeEmbedderHost;
using testing::pumpAll;
using testing::testOptions;

// Has no content of its own: it only makes rawData() non-null, so that the probe can tell whether
// the module's data still exists.
struct ModuleData : InstanceData {};

// Test code: what the probe's state saw when it was disposed.
struct DisposeRecord {
  // Kept apart from the other flags because three false values alone could mean either a wrong
  // order of teardown or no dispose at all.
  bool disposed = false;
  bool instanceRunning = false;
  bool moduleDataAlive = false;
  bool inputAlive = false;
};
DisposeRecord gDispose;

class DisposeProbe : public StatefulWidget {
public:
  std::unique_ptr<StateBase> createState() const override;
};

class DisposeProbeState : public State<DisposeProbe> {
  WidgetRef build(BuildContext&) override { return Container({.color = Color(0xff0000ff)}); }
  void dispose() override {
    gDispose.disposed = true;
    gDispose.instanceRunning = Instance::current() != nullptr;
    // The test of current() comes first, so a dispose outside a running instance records false
    // instead of dereferencing null.
    gDispose.moduleDataAlive = Instance::current() && Instance::current()->rawData() != nullptr;
    // One missing binding is enough to make the flag false.
    gDispose.inputAlive = GestureBinding::maybeOf() && FocusManager::maybeOf() && HardwareKeyboard::maybeOf();
  }
};

std::unique_ptr<StateBase> DisposeProbe::createState() const { return std::make_unique<DisposeProbeState>(); }

void redModule() {
  // The data is set before the tree exists; the dispose test checks the other end, that it also
  // outlives the tree.
  Instance::require().setData(std::make_unique<ModuleData>());
  runApp(Container({.color = Color(0xffff0000)}));
}

// Reads one 32-bit pixel, with x and y in device pixels. The stride is in bytes and may be more
// than width * 4, so the row is found in bytes first and only then indexed as words. There is no
// bounds check: the point must lie inside the surface.
std::uint32_t pixelAt(const RenderedFrame& frame, int x, int y) {
  cairo_surface_t* s = frame.surface.get();
  const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// Each test starts with redModule already run but with no metrics set, so a test has to give the
// window a size before it can expect a frame. Members are destroyed in reverse order, so host,
// declared first, outlives the engine built on it.
class AppBindingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The record is a global and would otherwise carry its flags from one test into the next.
    gDispose = {};
    engine->run();
  }
  void pump() { pumpAll(host, {engine.get()}); }
  // Starts a frame at time t and lets the loops settle, so a frame that was due is in host.frames
  // on return.
  void tick(Duration t) {
    engine->beginFrame(t);
    pump();
  }

  FakeEmbedderHost host;
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(host, testOptions("window", redModule));
};

TEST_F(AppBindingTest, TheWidgetTreeIsDrawnAtThePixelRatioOnlyWhenItChanges) {
  engine->setMetrics({.width = 20, .height = 10, .devicePixelRatio = 2});
  pump();
  ASSERT_GE(host.frameRequests, 1);
  tick(16ms);
  ASSERT_EQ(host.frames.size(), 1u);
  const RenderedFrame& first = *host.frames[0];
  // 20 x 10 logical units at ratio 2 give 40 x 20 pixels. The pixel checked below, (39, 19), is
  // the last one, so its colour shows that the fill reaches the far corner.
  EXPECT_EQ(cairo_image_surface_get_width(first.surface.get()), 40);
  EXPECT_EQ(cairo_image_surface_get_height(first.surface.get()), 20);
  EXPECT_EQ(pixelAt(first, 39, 19), 0xffff0000u);

  tick(32ms);
  EXPECT_EQ(host.frames.size(), 1u) << "nothing changed, nothing presented";

  {
    // No instance is current in a test body, so the scope marks this engine's instance as running
    // while runApp is called.
    Instance::Scope scope(engine->instance());
    runApp(Container({.color = Color(0xff00ff00)}));
  }
  pump();
  tick(48ms);
  ASSERT_EQ(host.frames.size(), 2u);
  EXPECT_EQ(pixelAt(*host.frames[1], 0, 0), 0xff00ff00u);

  // The tree stays the same here; new metrics alone are enough for a third frame, now 30 * 1
  // pixels wide.
  engine->setMetrics({.width = 30, .height = 10, .devicePixelRatio = 1});
  pump();
  tick(64ms);
  ASSERT_EQ(host.frames.size(), 3u);
  EXPECT_EQ(cairo_image_surface_get_width(host.frames[2]->surface.get()), 30);
}

TEST_F(AppBindingTest, TheTreeEndsBeforeTheModulesDataWhenTheEngineEnds) {
  engine->setMetrics({.width = 10, .height = 10});
  {
    Instance::Scope scope(engine->instance());
    // Takes the place of the red tree from SetUp. The blue pixel below proves that the probe was
    // really built before its disposal is tested.
    runApp(std::make_shared<DisposeProbe>());
  }
  pump();
  tick(16ms);
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(pixelAt(*host.frames[0], 5, 5), 0xff0000ffu);
  EXPECT_FALSE(gDispose.disposed);
  // No pump follows, so the tree has to be disposed inside the engine's destructor, while the
  // instance is still current and its data and input bindings exist.
  engine.reset();
  EXPECT_TRUE(gDispose.disposed);
  EXPECT_TRUE(gDispose.instanceRunning);
  EXPECT_TRUE(gDispose.moduleDataAlive);
  EXPECT_TRUE(gDispose.inputAlive) << "the input binding goes after the tree";
}

// What the window's media query said at each build of a widget reading all of it.
std::vector<MediaQueryData> gMedia;

class MediaProbe : public StatelessWidget {
public:
  WidgetRef build(BuildContext& context) const override {
    // Each build appends one entry, so the length of gMedia also counts the builds.
    gMedia.push_back(MediaQuery::of(context));
    return SizedBox({});
  }
};

TEST_F(AppBindingTest, TheWindowsMediaQueryFollowsItsMetricsAndTheSystemSettings) {
  gMedia.clear();
  engine->setMetrics({.width = 40, .height = 30, .devicePixelRatio = 2});
  {
    Instance::Scope scope(engine->instance());
    runApp(std::make_shared<MediaProbe>());
  }
  pump();
  tick(16ms);
  ASSERT_FALSE(gMedia.empty());
  // The media query speaks in logical units: the size stays 40 x 30 at ratio 2 and is not
  // multiplied to 80 x 60.
  EXPECT_EQ(gMedia.back().size, (Size{40, 30}));
  EXPECT_EQ(gMedia.back().devicePixelRatio, 2);
  EXPECT_EQ(gMedia.back().platformBrightness, Brightness::light);

  engine->setSystemSettings({.textScaleFactor = 1.5, .platformBrightness = Brightness::dark, .alwaysUse24HourFormat = false});
  pump();
  tick(32ms);
  EXPECT_EQ(gMedia.back().platformBrightness, Brightness::dark);
  EXPECT_EQ(gMedia.back().textScaleFactor, 1.5);
  EXPECT_FALSE(gMedia.back().alwaysUse24HourFormat);

  // The count is taken before the change because one new size must cost exactly one rebuild, not
  // merely end in the right value.
  const std::size_t builds = gMedia.size();
  engine->setMetrics({.width = 50, .height = 30, .devicePixelRatio = 2});
  pump();
  tick(48ms);
  EXPECT_EQ(gMedia.size(), builds + 1);
  EXPECT_EQ(gMedia.back().size, (Size{50, 30}));
}

// What the window's widgets heard, in order.
std::vector<std::string> gHeard;

// A clickable square at the top left that takes "a" when focused; the rest of the window is empty.
void inputModule() {
  // Focus takes the focus by itself, so keys arrive without a click first. Align leaves the box at
  // 10 x 10 instead of stretching it over the window, which keeps points such as (30, 30) empty.
  runApp(Align({.alignment = Alignment::topLeft(),
                .child = Focus({.autofocus = true,
                                .onKeyEvent = [](FocusNode&, const KeyEvent& e) {
                                  // Other keys are passed on, down and up alike. For "a" both
                                  // events count as handled, but only the down is recorded, so one
                                  // press gives one entry.
                                  if (e.logicalKey != LogicalKeyboardKey::keyA) return KeyEventResult::ignored;
                                  if (e.isDown()) gHeard.push_back("key a");
                                  return KeyEventResult::handled;
                                },
                                .child = MouseRegion({.cursor = SystemMouseCursors::click,
                                                      .child = GestureDetector({
                                                          .onTap = [] { gHeard.push_back("tap"); },
                                                          .behavior = HitTestBehavior::opaque,
                                                          .child = SizedBox({.width = 10, .height = 10}),
                                                      })})})}));
}

TEST(AppBindingInputTest, TheHostsPointerAndKeysReachTheWidgetsAndCursorsReachTheHost) {
  gHeard.clear();
  FakeEmbedderHost host;
  // The engine is built here and not taken from the fixture, whose engine runs redModule.
  Engine engine(host, testOptions("window", inputModule));
  engine.run();
  engine.setMetrics({.width = 40, .height = 40});
  pumpAll(host, {&engine});
  // A frame is run before the first pointer event, so that the tree is laid out when positions are
  // looked up in it.
  engine.beginFrame(16ms);
  pumpAll(host, {&engine});

  // The first hover is over empty ground and gives "default"; the second is inside the square and
  // gives "pointer", the name under which the host hears of SystemMouseCursors::click.
  engine.dispatchPointer({.change = PointerChange::hover, .x = 30, .y = 30});
  engine.dispatchPointer({.change = PointerChange::hover, .x = 5, .y = 5});
  pumpAll(host, {&engine});
  EXPECT_EQ(host.cursors, (std::vector<std::string>{"default", "pointer"}));

  // Two full clicks, of which only the first is inside the square. A single "tap" shows that the
  // second one hit nothing.
  engine.dispatchPointer({.change = PointerChange::down, .x = 5, .y = 5, .buttons = kPrimaryButton});
  engine.dispatchPointer({.change = PointerChange::up, .x = 5, .y = 5});
  engine.dispatchPointer({.change = PointerChange::down, .x = 30, .y = 30, .buttons = kPrimaryButton});
  engine.dispatchPointer({.change = PointerChange::up, .x = 30, .y = 30});
  pumpAll(host, {&engine});
  EXPECT_EQ(gHeard, (std::vector<std::string>{"tap"}));

  std::vector<bool> handled;
  auto press = [&](std::uint64_t keysym, std::uint64_t code) {
    // Only the down event carries an answer callback, so handled gets one entry per press.
    engine.dispatchKey({.type = KeyEventType::down, .logical = keysym, .physical = code},
                       [&](bool h) { handled.push_back(h); });
    engine.dispatchKey({.type = KeyEventType::up, .logical = keysym, .physical = code});
  };
  press('a', 38);
  press('b', 56);
  pumpAll(host, {&engine});
  EXPECT_EQ(handled, (std::vector<bool>{true, false})) << "a key nobody uses is the host's";
  EXPECT_EQ(gHeard, (std::vector<std::string>{"tap", "key a"}));
}

}  // namespace
}  // namespace ui
