/*
 * Drives a State object through its life from the element that hosts it. Mounting creates the
 * state, links it to the element and widget, then initialises and builds it; an update swaps the
 * widget, tells the state and rebuilds. The state's element pointer doubles as its mounted flag,
 * so it is set before the first hook and cleared after the last.
 */
#include "toolkit/widgets/framework.h"

#include "toolkit/base/errors.h"

namespace ui {

std::unique_ptr<Element> StatelessWidget::createElement() const { return std::make_unique<StatelessElement>(); }
std::unique_ptr<Element> StatefulWidget::createElement() const { return std::make_unique<StatefulElement>(); }

void StatelessElement::update(const WidgetRef& newWidget) {
  Element::update(newWidget);
  rebuild();
}

WidgetRef StatelessElement::build() { return static_cast<const StatelessWidget&>(widget()).build(*this); }

BuildContext& StateBase::context() const {
  if (!_element) throw StateError("context of a state that is not mounted");
  return *_element;
}

// Runs `fn` at once, so its changes are in place before the build is requested; an empty function
// just requests the build.
void StateBase::setState(const std::function<void()>& fn) {
  if (!_element) throw StateError("setState() called on a state that is not mounted");
  if (fn) fn();
  _element->markNeedsBuild();
}

void StatefulElement::mount(Element* parent) {
  // Moving the unique_ptr into a shared_ptr is what makes keepAlive() work on the state.
  _state = static_cast<const StatefulWidget&>(widget()).createState();
  // Both links precede initState(), which may already call context() and widget().
  _state->_element = this;
  _state->_widget = widgetRef();
  Element::mount(parent);
  _state->initState();
  _state->didChangeDependencies();
  rebuild();
}

void StatefulElement::update(const WidgetRef& newWidget) {
  // Holds the old widget alive, since didUpdateWidgetBase() still reads it after the element has
  // moved on.
  WidgetRef old = widgetRef();
  Element::update(newWidget);
  _state->_widget = newWidget;
  _state->didUpdateWidgetBase(*old);
  rebuild();
}

void StatefulElement::didChangeDependencies() {
  // Only noted here and passed on in build(), so several changes before one build reach the state
  // as a single call.
  _dependenciesChanged = true;
  Element::didChangeDependencies();
}

WidgetRef StatefulElement::build() {
  if (_dependenciesChanged) {
    _dependenciesChanged = false;
    _state->didChangeDependencies();
  }
  return _state->build(*this);
}

void StatefulElement::deactivate() {
  _state->deactivate();
  Element::deactivate();
}

void StatefulElement::unmount() {
  Element::unmount();
  // The element link is cut after dispose(), which can therefore still use context().
  _state->dispose();
  _state->_element = nullptr;
}

WidgetRef Builder(BuilderProps props) { return make<BuilderWidget>(std::move(props)); }

}  // namespace ui
