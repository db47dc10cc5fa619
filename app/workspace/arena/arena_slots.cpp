#include "app/workspace/arena/arena_slots.h"

#include "app/workspace/workspace.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

// A panel of the given width while shown, nothing while hidden; as tall as the arena.
template <class Data>
ui::WidgetRef sidePanel(Data& data) {
  return ui::AnimatedBuilder({.animation = &data, .builder = [&data](ui::BuildContext&, const ui::WidgetRef&) {
                                return ui::SizedBox({.width = data.visible() ? data.width() : 0.0, .height = ui::kInfinity});
                              }});
}

}  // namespace

ui::WidgetRef Sidebar::build(ui::BuildContext&) const { return sidePanel(workspace->sidebar()); }

// Nothing selected has a bar yet: the container lets the pointer through.
ui::WidgetRef FloatingbarContainer::build(ui::BuildContext&) const { return ui::SizedBox({}); }

ui::WidgetRef AnnotationModebar::build(ui::BuildContext&) const {
  return ui::SizedBox({.width = kWidth, .height = kHeight});
}
ui::WidgetRef ContentModebar::build(ui::BuildContext&) const {
  return ui::SizedBox({.width = kWidth, .height = kHeight});
}

}  // namespace vellora
