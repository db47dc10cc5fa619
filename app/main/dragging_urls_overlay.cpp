/*
 * Covers the space it is given with a translucent, accent-bordered box, with the ripple centred in
 * it when one is supplied. The state keeps one subscription to the dragging session, rebuilds on
 * each notification and moves the subscription when the widget comes back with another session.
 */
#include "app/main/dragging_urls_overlay.h"

#include "app/theme/colors.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"

namespace vellora {
namespace {

class DraggingURLsOverlayState final : public ui::State<DraggingURLsOverlay> {
  void initState() override { subscribe(); }
  void didUpdateWidget(const DraggingURLsOverlay& old) override {
    if (old.props.session != widget().props.session) subscribe();
  }
  void subscribe() {
    // Cancelled before the null check, so that a change to no session also ends the listening to
    // the old one.
    _subscription.cancel();
    if (widget().props.session) _subscription = widget().props.session->listen([this] { setState({}); });
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    // Copied, so that the builder below holds its own function. The ripple's radius is half the
    // available width: 800 wide gives 400.
    auto ripple = widget().props.rippleAnimation;
    return ui::LayoutBuilder({.builder = [ripple](ui::BuildContext&, const ui::BoxConstraints& constraints) {
      return ui::Container({
          .decoration = ui::BoxDecoration{.color = Translucent::white54, .border = ui::Border::all(kAccentColor, 4)},
          .width = constraints.maxWidth,
          .height = constraints.maxHeight,
          .child = ripple ? ui::Center({.child = ripple(constraints.maxWidth / 2)}) : nullptr,
      });
    }});
  }

  ui::Subscription _subscription;
};

}  // namespace

std::unique_ptr<ui::StateBase> DraggingURLsOverlay::createState() const {
  return std::make_unique<DraggingURLsOverlayState>();
}

}  // namespace vellora
