// Mounts a widget tree in a headless window on a virtual clock, pumps frames, finds widgets and
// reads their geometry, and renders the window to PNG. The window is a real engine with the
// program's application binding (runApp): window state, frames, pointers and keys reach the tree
// through the platform dispatcher, as the host's do; only the host's side is the tester's.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/base/instance.h"
#include "toolkit/engine/app_binding.h"
#include "toolkit/engine/engine.h"
#include "toolkit/engine/input_injector.h"
#include "toolkit/testing/fake_text_services.h"
#include "toolkit/testing/golden.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/input_binding.h"

namespace ui {

using namespace std::chrono_literals;

struct WidgetTesterOptions {
  Size size{800, 600};
  double devicePixelRatio = 1;
  Brightness platformBrightness = Brightness::light;
  double textScaleFactor = 1;
  std::vector<Locale> locales{Locale{.languageCode = "en", .countryCode = "US"}};
};


struct TestKeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
};

class WidgetTester {
public:
  explicit WidgetTester(WidgetTesterOptions options = {});
  ~WidgetTester();
  WidgetTester(const WidgetTester&) = delete;
  WidgetTester& operator=(const WidgetTester&) = delete;

  Instance& instance() { return _engine->instance(); }
  EventLoop& loop() { return instance().loop(); }
  Engine& engine() { return *_engine; }
  PlatformDispatcher& dispatcher() { return _engine->dispatcher(); }
  AppBinding& app() { return *_app; }
  WidgetsBinding& binding() { return _app->widgets(); }

  // Shows `widget` as the window's root and draws a frame.
  void pumpWidget(WidgetRef widget, Duration duration = Duration{0});
  // Moves the virtual clock by `duration` (firing timers), then draws a frame.
  void pump(Duration duration = Duration{0});
  // Pumps frames `step` apart until none is requested; returns how many ran. Throws StateError
  // when frames keep coming after `timeout` of virtual time.
  int pumpAndSettle(Duration step = 16ms, Duration timeout = 10s);
  // Window and system state, sent as the host sends it; the next pump shows the result.
  void setSurfaceSize(Size size, std::optional<double> devicePixelRatio = std::nullopt);
  void setPlatformBrightness(Brightness brightness);
  void setTextScaleFactor(double factor);
  void setLocales(std::vector<Locale> locales);
  void setLifecycleState(AppLifecycleState state);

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

  HitTestResult hitTestAt(Offset windowPosition) { return binding().hitTest(windowPosition); }

  // Input, as the host sends it, at the virtual clock's time; each call runs what it starts.
  InputBinding& input() { return _app->input(); }
  void sendPointer(PointerChange change, Offset position, PointerDeviceKind kind = PointerDeviceKind::mouse,
                   int buttons = 0);
  void down(Offset position, PointerDeviceKind kind = PointerDeviceKind::mouse, int buttons = kPrimaryButton);
  // Moves the pointer that is down (or the mouse, hovering).
  void moveTo(Offset position);
  void up();
  void tapAt(Offset position, int buttons = kPrimaryButton, PointerDeviceKind kind = PointerDeviceKind::mouse);
  void tap(const Finder& finder, int buttons = kPrimaryButton);
  // Presses at the centre of the widget, moves by `offset` in two steps and releases.
  void drag(const Finder& finder, Offset offset, PointerDeviceKind kind = PointerDeviceKind::mouse);
  void hover(Offset position);
  // A mouse wheel's scroll by `delta` (logical units, positive is down or right) at `position`.
  void scrollAt(Offset position, Offset delta);
  // Any pointer data as the host would send it, stamped with the clock's time.
  void sendPointerData(PointerData data);

  using KeyModifiers = TestKeyModifiers;
  // True when the window used the key (else the host would get it).
  bool sendKeyEvent(LogicalKeyboardKey key, KeyEventType type, std::optional<std::string> character = std::nullopt);
  // Presses the modifiers (left keys, or right ones), presses and releases `key`, releases the
  // modifiers; answers whether the key's press was used.
  bool sendKey(LogicalKeyboardKey key, KeyModifiers modifiers = {}, bool rightSide = false);
  // The window's clipboard and input method, as fakes.
  FakeClipboard& clipboard() { return *_clipboard; }
  TestTextInput& textInput() { return *_textInput; }
  // Taps the editable text `finder` finds (giving it focus) and replaces its text as the input
  // method would, with the caret at the end.
  void enterText(const Finder& finder, const std::string& text);
  // Types `text` into whatever has the focus, as a keyboard with an input method does: while a
  // text client is shown the input method commits each character as an edit at the selection;
  // otherwise each character goes as a key press carrying it. "\n" and "\t" are Enter and Tab keys.
  void typeString(const std::string& text);
  // The cursor names the window asked the host for, in order.
  const std::vector<std::string>& cursorRequests() const;
  // The last frame; draws one first when something changed since.
  Image renderImage();
  void renderToPng(const std::filesystem::path& path);
  // Compares the window with a golden PNG file (see compareWithGolden); a relative path is taken
  // from the source tree ($VELLORA_SOURCE_DIR, which ctest sets).
  GoldenResult matchesGolden(const std::filesystem::path& golden, GoldenOptions options = {});

private:
  class Host;
  void drawFrame();
  // Runs the host's loop and the window's until neither has work left; rethrows the first failure
  // that reached the window's loop meanwhile (a failed build, a throwing timer), so the test sees it.
  void runLoops();
  void sendSystemSettings();
  std::shared_ptr<VirtualClock> _clock;
  std::exception_ptr _error;  // the first failure in the window since the last call returned
  std::unique_ptr<Host> _host;
  std::unique_ptr<Engine> _engine;
  std::optional<Instance::Scope> _scope;
  AppBinding* _app = nullptr;
  InputInjector _injector;
  SystemSettings _settings;
  std::unique_ptr<FakeClipboard> _clipboard;
  std::unique_ptr<TestTextInput> _textInput;
  Offset _pointerPosition;
  PointerDeviceKind _pointerKind = PointerDeviceKind::mouse;
  int _pointerButtons = 0;
};

}  // namespace ui
