#include "toolkit/testing/widget_tester.h"

#include "toolkit/base/errors.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/text.h"

namespace ui {

namespace find {

namespace {
const RichTextWidget* textWidget(const Element& e) { return dynamic_cast<const RichTextWidget*>(&e.widget()); }
}  // namespace

Finder text(const std::string& text) {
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

WidgetTester::WidgetTester(WidgetTesterOptions options)
    : _instance(std::make_unique<Instance>(std::make_shared<VirtualClock>(), "test")) {
  _scope.emplace(*_instance);
  _binding = std::make_unique<WidgetsBinding>(ViewConfiguration{options.size, options.devicePixelRatio});
  _input = std::make_unique<InputBinding>(*_binding);
  _input->cursors().activate = [this](const std::string& kind) { _cursorRequests.push_back(kind); };
  _clipboard = std::make_unique<FakeClipboard>(*_instance);
  _textInput = std::make_unique<TestTextInput>(*_instance);
}

WidgetTester::~WidgetTester() {
  // The tree goes first: its recognisers and focus nodes leave the input binding.
  _binding.reset();
  _input.reset();
  _textInput.reset();
  _clipboard.reset();
  _scope.reset();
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
  data.timeStamp = loop().now();
  _input->handlePointerData(data);
  loop().runUntilIdle();
}

void WidgetTester::scrollAt(Offset position, Offset delta) {
  sendPointerData({.change = PointerChange::scroll,
                   .device = static_cast<int>(PointerDeviceKind::mouse),
                   .x = position.dx,
                   .y = position.dy,
                   .scrollDeltaX = delta.dx,
                   .scrollDeltaY = delta.dy});
}

void WidgetTester::down(Offset position, PointerDeviceKind kind, int buttons) {
  _pointerPosition = position;
  _pointerKind = kind;
  _pointerButtons = buttons;
  sendPointer(PointerChange::down, position, kind, buttons);
}

void WidgetTester::moveTo(Offset position) {
  _pointerPosition = position;
  sendPointer(_pointerButtons ? PointerChange::move : PointerChange::hover, position, _pointerKind, _pointerButtons);
}

void WidgetTester::up() {
  _pointerButtons = 0;
  sendPointer(PointerChange::up, _pointerPosition, _pointerKind, 0);
}

void WidgetTester::tapAt(Offset position, int buttons, PointerDeviceKind kind) {
  down(position, kind, buttons);
  up();
}

void WidgetTester::tap(const Finder& finder, int buttons) { tapAt(getCenter(finder), buttons); }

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
  KeyEvent event;
  event.type = type;
  event.logicalKey = key;
  event.physicalKey = PhysicalKeyboardKey(key.keyId());
  event.timeStamp = loop().now();
  if (type != KeyEventType::up) event.character = std::move(character);
  bool handled = _input->keyboard().handleKeyEvent(event);
  loop().runUntilIdle();
  return handled;
}

bool WidgetTester::sendKey(LogicalKeyboardKey key, KeyModifiers modifiers, bool rightSide) {
  using K = LogicalKeyboardKey;
  std::vector<LogicalKeyboardKey> held;
  if (modifiers.control) held.push_back(rightSide ? K::controlRight : K::controlLeft);
  if (modifiers.shift) held.push_back(rightSide ? K::shiftRight : K::shiftLeft);
  if (modifiers.alt) held.push_back(rightSide ? K::altRight : K::altLeft);
  if (modifiers.meta) held.push_back(rightSide ? K::metaRight : K::metaLeft);
  for (auto m : held) sendKeyEvent(m, KeyEventType::down);
  std::optional<std::string> character;
  if (key.isPrintable() && !modifiers.control && !modifiers.alt && !modifiers.meta) {
    character = key == K::space ? " " : key.keyLabel();
  }
  bool handled = sendKeyEvent(key, KeyEventType::down, character);
  sendKeyEvent(key, KeyEventType::up);
  for (auto it = held.rbegin(); it != held.rend(); ++it) sendKeyEvent(*it, KeyEventType::up);
  return handled;
}

void WidgetTester::enterText(const Finder& finder, const std::string& text) {
  tap(finder);
  pump();
  if (!_textInput->hasClient()) throw StateError("no text input client after tapping " + finder.description);
  _textInput->updateEditingValue(TextEditingValue::fromUtf8(text));
  pump();
}

void WidgetTester::drawFrame() {
  loop().runUntilIdle();
  _binding->drawFrame(loop().now());
  loop().runUntilIdle();
}

void WidgetTester::pumpWidget(WidgetRef widget, Duration duration) {
  _binding->attachRootWidget(std::move(widget));
  pump(duration);
}

void WidgetTester::pump(Duration duration) {
  if (duration > Duration{0}) loop().advance(duration);
  drawFrame();
}

int WidgetTester::pumpAndSettle(Duration step, Duration timeout) {
  int frames = 0;
  Duration spent{0};
  do {
    if (spent > timeout) throw StateError("pumpAndSettle timed out: frames are still being requested");
    pump(step);
    spent += step;
    ++frames;
  } while (_binding->hasScheduledFrame());
  return frames;
}

void WidgetTester::setSurfaceSize(Size size, std::optional<double> devicePixelRatio) {
  _binding->setConfiguration({size, devicePixelRatio.value_or(_binding->configuration().devicePixelRatio)});
}

std::vector<Element*> WidgetTester::findAll(const Finder& finder) const {
  std::vector<Element*> out;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (finder.matches(e)) out.push_back(&e);
    e.visitChildren(walk);
  };
  if (Element* root = _binding->rootElement()) root->visitChildren(walk);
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

Rect WidgetTester::getRect(const Finder& finder) const {
  RenderBox& box = renderBox(finder);
  return box.getTransformTo().transformRect(Rect::fromOffsetSize({}, box.size()));
}

Image WidgetTester::renderImage() {
  if (_binding->hasScheduledFrame() || !_binding->lastFrame()) drawFrame();
  return _binding->lastFrame();
}

void WidgetTester::renderToPng(const std::filesystem::path& path) { renderImage().writePng(path); }

}  // namespace ui
