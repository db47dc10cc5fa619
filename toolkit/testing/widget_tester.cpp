/*
 * Drives an engine from the host's side and reads the resulting element tree back for a test.
 * Input and window state go into the engine, after which runLoops() lets both event loops finish
 * and rethrows a failure caught on the way. Drawing is a separate step: a test sees the effect of
 * its input on the tree's layout after a pump. Finders are evaluated afresh on each lookup by
 * walking the mounted tree, and the geometry methods build on that walk. The pointer's last
 * position, kind and buttons are kept between calls, so a gesture can be sent in parts.
 */
#include "toolkit/testing/widget_tester.h"

#include <cstdlib>

#include "toolkit/base/errors.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/services/text_input_protocol.h"
#include "toolkit/widgets/text.h"

namespace ui {

namespace find {

namespace {
// Null for a widget that is not rich text, which the text finders treat as no match.
const RichTextWidget* textWidget(const Element& e) { return dynamic_cast<const RichTextWidget*>(&e.widget()); }
}  // namespace

Finder text(const std::string& text) {
  // The string is captured by value because the finder may be used long after the argument is
  // gone.
  return {"text \"" + text + "\"", [text](const Element& e) {
            auto* t = textWidget(e);
            return t && t->text.toPlainText() == text;
          }};
}

Finder textContaining(const std::string& part) {
  return {"text containing \"" + part + "\"", [part](const Element& e) {
            auto* t = textWidget(e);
            return t && t->text.toPlainText().find(part) != std::string::npos;
          }};
}

Finder byKey(const Key& key) {
  return {"key", [key](const Element& e) { return e.widget().key == key; }};
}

Finder byWidgetPredicate(std::string description, std::function<bool(const Widget&)> predicate) {
  return {std::move(description), [predicate = std::move(predicate)](const Element& e) { return predicate(e.widget()); }};
}

}  // namespace find

// The host's side of the tester's window: its own loop on the tester's clock, frames asked for
// and presented, and the cursors asked for.
class WidgetTester::Host : public EmbedderHost {
public:
  explicit Host(std::shared_ptr<Clock> clock) : loop(std::move(clock)) {}
  EventLoop& hostLoop() override { return loop; }
  void scheduleFrame() override {}  // a pump draws whether or not a frame was asked for
  void presentFrame(std::shared_ptr<const RenderedFrame>) override {}
  void setCursor(const std::string& name) override { cursors.push_back(name); }
  // Answers at once with no text, so a reader is not left waiting for the host.
  void readClipboardText(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  void writeClipboardText(const std::string&) override {}
  void updateTextInput(const TextInputState&) override {}

  EventLoop loop;
  std::vector<std::string> cursors;
};

namespace {
// The engine starts with an empty entry point; the tree is mounted later, when pumpWidget calls
// runApp.
void runNothing() {}
}  // namespace

WidgetTester::WidgetTester(WidgetTesterOptions options)
    : _clock(std::make_shared<VirtualClock>()), _host(std::make_unique<Host>(_clock)) {
  // The engine gets the same clock object as the host's loop, so both sides share one virtual
  // time.
  _engine = std::make_unique<Engine>(*_host, EngineOptions{.name = "test", .entry = runNothing, .clock = _clock});
  _engine->run();
  _scope.emplace(_engine->instance());
  // Keeps the first failure and drops later ones, which are often just its consequences. It is
  // stored here and thrown from runLoops(), on the test's own call stack.
  loop().setErrorHandler([this](std::exception_ptr error) {
    if (!_error) _error = error;
  });
  _engine->setMetrics({.width = options.size.width, .height = options.size.height,
                       .devicePixelRatio = options.devicePixelRatio});
  _settings = {.textScaleFactor = options.textScaleFactor, .platformBrightness = options.platformBrightness};
  _engine->setSystemSettings(_settings);
  _engine->setLocales(options.locales);
  runLoops();
  _app = &AppBinding::ensureInitialized();
  _clipboard = std::make_unique<FakeClipboard>(instance());
  _textInput = std::make_unique<TestTextInput>(instance());
}

// Tears down in dependency order: the app, then the fakes, then the instance scope, and last the
// engine that owns the instance.
WidgetTester::~WidgetTester() {
  // The tree goes first, while the fakes it may still call exist.
  _app = nullptr;
  dispatcher().releaseApp();
  _textInput.reset();
  _clipboard.reset();
  _scope.reset();
  _engine.reset();
}

const std::vector<std::string>& WidgetTester::cursorRequests() const { return _host->cursors; }

// Work in one loop may post work to the other, so the two alternate until a pass in which neither
// ran anything.
void WidgetTester::runLoops() {
  for (;;) {
    bool ran = _host->loop.runUntilIdle();
    // The call stands left of || on purpose: with the operands swapped, a busy host loop would
    // short-circuit the window's loop out of that pass.
    ran = loop().runUntilIdle() || ran;
    if (!ran) break;
  }
  // The exchange clears the stored failure before throwing, so the next call does not report it
  // again.
  if (_error) std::rethrow_exception(std::exchange(_error, nullptr));
}

void WidgetTester::sendPointer(PointerChange change, Offset position, PointerDeviceKind kind, int buttons) {
  sendPointerData({.change = change,
                   .kind = kind,
                   .device = static_cast<int>(kind),
                   .x = position.dx,
                   .y = position.dy,
                   .buttons = buttons});
}

void WidgetTester::sendPointerData(PointerData data) {
  // Overwrites a time stamp set by the caller.
  data.timeStamp = loop().now();
  _engine->dispatchPointer(data);
  runLoops();
}

void WidgetTester::scrollAt(Offset position, Offset delta) {
  sendPointerData({.change = PointerChange::scroll,
                   .device = static_cast<int>(PointerDeviceKind::mouse),
                   .x = position.dx,
                   .y = position.dy,
                   .scrollDeltaX = delta.dx,
                   .scrollDeltaY = delta.dy});
}

// Records the press so that moveTo() and up() can continue it without being told the position,
// kind or buttons again.
void WidgetTester::down(Offset position, PointerDeviceKind kind, int buttons) {
  _pointerPosition = position;
  _pointerKind = kind;
  _pointerButtons = buttons;
  sendPointer(PointerChange::down, position, kind, buttons);
}

void WidgetTester::moveTo(Offset position) {
  _pointerPosition = position;
  // Buttons still held make this a move; with none held the same call is a hover.
  sendPointer(_pointerButtons ? PointerChange::move : PointerChange::hover, position, _pointerKind, _pointerButtons);
}

void WidgetTester::up() {
  // Cleared before sending, so a later moveTo() hovers even if the release makes runLoops() throw.
  _pointerButtons = 0;
  sendPointer(PointerChange::up, _pointerPosition, _pointerKind, 0);
}

void WidgetTester::tapAt(Offset position, int buttons, PointerDeviceKind kind) {
  down(position, kind, buttons);
  up();
}

void WidgetTester::tap(const Finder& finder, int buttons) { tapAt(getCenter(finder), buttons); }

// An offset of (100, 0) gives moves to +50 and then +100 from the centre. No pump happens between
// the events, so a test that needs frames during the drag has to use down(), moveTo() and up()
// itself.
void WidgetTester::drag(const Finder& finder, Offset offset, PointerDeviceKind kind) {
  Offset start = getCenter(finder);
  down(start, kind);
  moveTo(start + offset / 2);
  moveTo(start + offset);
  up();
}

void WidgetTester::hover(Offset position) {
  _pointerPosition = position;
  _pointerKind = PointerDeviceKind::mouse;
  _pointerButtons = 0;
  sendPointer(PointerChange::hover, position);
}

bool WidgetTester::sendKeyEvent(LogicalKeyboardKey key, KeyEventType type, std::optional<std::string> character) {
  bool handled = _injector.keyEvent(key, type, character.value_or(""));
  runLoops();
  return handled;
}

// Modifiers are released in reverse order: control and shift go down as control, shift and come up
// as shift, control. The result is that of the main key alone; whether the modifiers were handled
// is ignored.
bool WidgetTester::sendKey(LogicalKeyboardKey key, KeyModifiers modifiers, bool rightSide) {
  using K = LogicalKeyboardKey;
  std::vector<LogicalKeyboardKey> held;
  if (modifiers.control) held.push_back(rightSide ? K::controlRight : K::controlLeft);
  if (modifiers.shift) held.push_back(rightSide ? K::shiftRight : K::shiftLeft);
  if (modifiers.alt) held.push_back(rightSide ? K::altRight : K::altLeft);
  if (modifiers.meta) held.push_back(rightSide ? K::metaRight : K::metaLeft);
  for (auto m : held) sendKeyEvent(m, KeyEventType::down);
  bool handled = _injector.pressKey(key);
  runLoops();
  for (auto it = held.rbegin(); it != held.rend(); ++it) sendKeyEvent(*it, KeyEventType::up);
  return handled;
}

void WidgetTester::enterText(const Finder& finder, const std::string& text) {
  tap(finder);
  // The tap's effects may need a frame before a text client is attached, so the check comes after
  // this pump.
  pump();
  if (!_textInput->hasClient()) throw StateError("no text input client after tapping " + finder.description);
  _textInput->updateEditingValue(TextEditingValue::fromUtf8(text));
  pump();
}

// Chooses the route anew for every character, since an Enter or Tab in the text may move the focus
// or close the input method halfway through.
void WidgetTester::typeString(const std::string& text) {
  using K = LogicalKeyboardKey;
  // The input method's own view of the text: the client does not echo the edits it is sent, and
  // a state it sends later replaces it.
  std::optional<TextEditingValue> imeValue;
  std::size_t stateSeen = 0;
  // Gives the one-based position of the latest editing state in the call log, or 0 when there is
  // none. A result other than stateSeen means the client has sent a newer state.
  auto lastStateIndex = [this] {
    const auto& calls = _textInput->calls();
    for (std::size_t i = calls.size(); i > 0; --i) {
      if (calls[i - 1]["method"].stringOr("") == textinput::kSetEditingState) return i;
    }
    return std::size_t{0};
  };
  const std::u16string units = toUtf16(text);
  for (std::size_t i = 0; i < units.size();) {
    // A high surrogate is taken together with the unit after it, so a character outside the basic
    // plane is typed as one; at the end of the text it goes alone.
    const bool pair = units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size();
    const std::u16string unit = units.substr(i, pair ? 2 : 1);
    i += unit.size();
    if (unit == u"\n" || unit == u"\t") {
      sendKey(unit == u"\n" ? K::enter : K::tab);
    } else if (_textInput->isVisible()) {
      // The input method takes the key and commits its text over the composing text or selection.
      if (!imeValue || lastStateIndex() != stateSeen) imeValue = _textInput->editingState();
      TextEditingValue before = imeValue.value_or(TextEditingValue{});
      const int length = static_cast<int>(before.text.size());
      // The first valid range wins: composing text, then the selection, then a caret at the end.
      // Typing "x" over selection 1..3 of "abcd" gives "axd" with the caret at 1 + 1 = 2.
      TextRange replaced = before.composing.isWithin(length) ? before.composing
                           : before.selection.range().isWithin(length) ? before.selection.range()
                                                                        : TextRange::collapsed(length);
      TextEditingValue after;
      after.text = replaced.textBefore(before.text) + unit + replaced.textAfter(before.text);
      after.selection = TextSelection::collapsed(replaced.start + static_cast<int>(unit.size()));
      _textInput->sendDeltas({deltaBetween(before, after)});
      imeValue = after;
      // States logged after this point, for example during the pump below, make the next round
      // read editingState() again.
      stateSeen = lastStateIndex();
    } else {
      // Joins the surrogates: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const char32_t cp = pair ? 0x10000 + ((unit[0] - 0xD800) << 10) + (unit[1] - 0xDC00) : unit[0];
      // "A" is sent as key a with shift held, while the key press still carries the character "A".
      const bool shifted = cp >= 'A' && cp <= 'Z';
      const K key(shifted ? cp - 'A' + 'a' : cp);
      if (shifted) sendKeyEvent(K::shiftLeft, KeyEventType::down);
      sendKeyEvent(key, KeyEventType::down, toUtf8(unit));
      sendKeyEvent(key, KeyEventType::up);
      if (shifted) sendKeyEvent(K::shiftLeft, KeyEventType::up);
    }
    pump();
  }
}

// Pending work runs first so that the frame includes it. The explicit scheduleFrame() makes a
// frame happen even when nothing has asked for one, and the last runLoops() surfaces failures from
// the drawing.
void WidgetTester::drawFrame() {
  runLoops();
  dispatcher().scheduleFrame();
  _engine->beginFrame(loop().now());
  runLoops();
}

void WidgetTester::pumpWidget(WidgetRef widget, Duration duration) {
  runApp(std::move(widget));
  pump(duration);
}

void WidgetTester::pump(Duration duration) {
  if (duration > Duration{0}) loop().advance(duration);
  drawFrame();
}

// Draws at least one frame, even if none is requested. The limit is tested before each pump: with
// the defaults 626 frames may run, and the next attempt throws because 10016ms exceeds 10s. The
// step must be positive for the timeout to count.
int WidgetTester::pumpAndSettle(Duration step, Duration timeout) {
  int frames = 0;
  Duration spent{0};
  do {
    if (spent > timeout) throw StateError("pumpAndSettle timed out: frames are still being requested");
    pump(step);
    spent += step;
    ++frames;
  } while (binding().hasScheduledFrame());
  return frames;
}

void WidgetTester::setSurfaceSize(Size size, std::optional<double> devicePixelRatio) {
  const WindowMetrics now = dispatcher().metrics().value();
  _engine->setMetrics({.width = size.width, .height = size.height,
                       .devicePixelRatio = devicePixelRatio.value_or(now.devicePixelRatio)});
  runLoops();
}

// Sends the whole stored settings, so changing the brightness keeps the text scale set earlier,
// and the reverse.
void WidgetTester::sendSystemSettings() {
  _engine->setSystemSettings(_settings);
  runLoops();
}

void WidgetTester::setPlatformBrightness(Brightness brightness) {
  _settings.platformBrightness = brightness;
  sendSystemSettings();
}

void WidgetTester::setTextScaleFactor(double factor) {
  _settings.textScaleFactor = factor;
  sendSystemSettings();
}

void WidgetTester::setLocales(std::vector<Locale> locales) {
  _engine->setLocales(locales);
  runLoops();
}

void WidgetTester::setLifecycleState(AppLifecycleState state) {
  _engine->setLifecycleState(state);
  runLoops();
}

// Walks depth first, putting a parent before its descendants. The root element itself is not
// tested, and without a root the result is empty. The pointers refer to live elements, so they
// should not be kept across a pump that may rebuild the tree.
std::vector<Element*> WidgetTester::findAll(const Finder& finder) const {
  std::vector<Element*> out;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (finder.matches(e)) out.push_back(&e);
    e.visitChildren(walk);
  };
  if (Element* root = _app->widgets().rootElement()) root->visitChildren(walk);
  return out;
}

Element& WidgetTester::element(const Finder& finder) const {
  auto all = findAll(finder);
  if (all.size() != 1)
    throw StateError("expected one element matching " + finder.description + ", found " + std::to_string(all.size()));
  return *all.front();
}

RenderBox& WidgetTester::renderBox(const Finder& finder) const {
  RenderBox* box = element(finder).renderBox();
  if (!box) throw StateError("no render box for " + finder.description);
  return *box;
}

Size WidgetTester::getSize(const Finder& finder) const { return renderBox(finder).size(); }

// Maps the box's own rectangle, starting at the origin, through its transform, so scaling and
// offsets by ancestors are included.
Rect WidgetTester::getRect(const Finder& finder) const {
  RenderBox& box = renderBox(finder);
  return box.getTransformTo().transformRect(Rect::fromOffsetSize({}, box.size()));
}

Image WidgetTester::renderImage() {
  // Reuses the last frame unless another is requested, so repeated captures of an unchanged window
  // do not draw again.
  if (binding().hasScheduledFrame() || !binding().lastFrame()) drawFrame();
  return binding().lastFrame();
}

void WidgetTester::renderToPng(const std::filesystem::path& path) { renderImage().writePng(path); }

GoldenResult WidgetTester::matchesGolden(const std::filesystem::path& golden, GoldenOptions options) {
  std::filesystem::path path = golden;
  if (path.is_relative()) {
    const char* root = std::getenv("VELLORA_SOURCE_DIR");
    // A missing variable is reported as a failed match, not thrown; absolute paths do not need it.
    if (!root) return {false, "VELLORA_SOURCE_DIR is not set, so " + golden.string() + " cannot be found"};
    path = std::filesystem::path(root) / golden;
  }
  return compareWithGolden(renderImage(), path, options);
}

}  // namespace ui
