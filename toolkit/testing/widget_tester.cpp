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
}

WidgetTester::~WidgetTester() {
  _binding.reset();
  _scope.reset();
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
