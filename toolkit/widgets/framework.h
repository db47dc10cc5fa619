// The widget kinds module code writes: stateless widgets that build from their configuration,
// and stateful widgets whose State lives from initState to dispose.
#pragma once

#include <functional>

#include "toolkit/widgets/element.h"

namespace ui {

class StatelessWidget : public Widget {
public:
  using Widget::Widget;
  virtual WidgetRef build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatefulWidget : public Widget {
public:
  using Widget::Widget;
  virtual std::unique_ptr<StateBase> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatefulElement;

class StateBase : public std::enable_shared_from_this<StateBase> {
public:
  virtual ~StateBase() = default;
  // True from before initState until dispose. After every co_await, check it before going on.
  bool mounted() const { return _element != nullptr; }
  // Keeps this state object (not its place in the tree) alive, for a coroutine that may resume
  // after dispose: take it before the first co_await, then check mounted() after each one.
  std::shared_ptr<StateBase> keepAlive() { return shared_from_this(); }
  // Throws StateError once disposed.
  BuildContext& context() const;

  virtual WidgetRef build(BuildContext& context) = 0;

protected:
  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual void deactivate() {}
  virtual void dispose() {}
  // Runs `fn` and rebuilds this state in the next frame. Throws StateError once disposed.
  void setState(const std::function<void()>& fn);
  const Widget& widgetBase() const { return *_widget; }

private:
  friend class StatefulElement;
  virtual void didUpdateWidgetBase(const Widget& oldWidget) = 0;
  StatefulElement* _element = nullptr;
  WidgetRef _widget;  // kept after dispose so late readers still see a configuration
};

template <class W>
class State : public StateBase {
public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }

protected:
  // A new configuration arrived; `oldWidget` is the previous one.
  virtual void didUpdateWidget(const W& oldWidget) { (void)oldWidget; }

private:
  void didUpdateWidgetBase(const Widget& oldWidget) final { didUpdateWidget(static_cast<const W&>(oldWidget)); }
};

class StatelessElement : public ComponentElement {
protected:
  void update(const WidgetRef& newWidget) override;
  WidgetRef build() override;
};

class StatefulElement : public ComponentElement {
public:
  StateBase* stateOrNull() const override { return _state.get(); }

protected:
  void mount(Element* parent) override;
  void update(const WidgetRef& newWidget) override;
  void deactivate() override;
  void unmount() override;
  void didChangeDependencies() override;
  WidgetRef build() override;

private:
  std::shared_ptr<StateBase> _state;
  bool _dependenciesChanged = false;
};

// A stateless widget that builds with a function, for small local pieces of tree.
struct BuilderProps {
  std::function<WidgetRef(BuildContext&)> builder;
  Key key;
};
class BuilderWidget : public StatelessWidget {
public:
  explicit BuilderWidget(BuilderProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const BuilderProps props;
  WidgetRef build(BuildContext& context) const override { return props.builder(context); }
};
WidgetRef Builder(BuilderProps props);

}  // namespace ui
