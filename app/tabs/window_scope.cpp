/*
 * Publishes a window to the widgets below it and rebuilds those that asked for it. The scope's
 * state listens to the window and raises a version number at each notification; the inherited
 * widget built from it carries that number down, and the lookup functions register the caller as a
 * dependent.
 */
#include "app/tabs/window_scope.h"

#include "app/tabs/tab_model.h"
#include "app/window/application_window.h"
#include "toolkit/base/errors.h"
#include "toolkit/widgets/inherited.h"

namespace vellora {
namespace {

class WindowInherited final : public ui::InheritedWidget {
public:
  WindowInherited(ApplicationWindow& window, int version, ui::WidgetRef child)
      : InheritedWidget(std::move(child)), window(window), version(version) {}
  ApplicationWindow& window;
  // The window changes in place, so its address alone would not reveal a change. Going from
  // version 4 to 5 with the same window makes dependents rebuild.
  const int version;
  bool updateShouldNotify(const ui::InheritedWidget& old) const override {
    const auto& o = static_cast<const WindowInherited&>(old);
    return &o.window != &window || o.version != version;
  }
};

class WindowScopeWidget final : public ui::StatefulWidget {
public:
  WindowScopeWidget(ApplicationWindow& window, ui::WidgetRef child) : window(window), child(std::move(child)) {}
  ApplicationWindow& window;
  const ui::WidgetRef child;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class WindowScopeState final : public ui::State<WindowScopeWidget> {
  void initState() override { subscribe(); }
  void didUpdateWidget(const WindowScopeWidget& old) override {
    // A different window needs a new subscription; the version may stay, since updateShouldNotify
    // also compares the window's address.
    if (&old.window != &widget().window) subscribe();
  }
  void subscribe() {
    _subscription = widget().window.listen([this] { setState([this] { ++_version; }); });
  }
  ui::WidgetRef build(ui::BuildContext&) override {
    return ui::make<WindowInherited>(widget().window, _version, widget().child);
  }

  int _version = 0;
  ui::Subscription _subscription;
};

std::unique_ptr<ui::StateBase> WindowScopeWidget::createState() const { return std::make_unique<WindowScopeState>(); }

}  // namespace

ui::WidgetRef WindowScope(ApplicationWindow& window, ui::WidgetRef child) {
  return std::make_shared<const WindowScopeWidget>(window, std::move(child));
}

ApplicationWindow& windowOf(ui::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<WindowInherited>();
  if (!scope) throw ui::StateError("windowOf: no window scope above this view");
  return scope->window;
}

// The cast yields null for a null model too, but a missing scope still throws from windowOf.
TabModel* tabModelOf(ui::BuildContext& context) { return dynamic_cast<TabModel*>(windowOf(context).tabModel()); }

}  // namespace vellora
