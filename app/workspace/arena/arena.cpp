#include "app/workspace/arena/arena.h"

#include "app/pdf/document_input_layer.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/document_session_layer.h"
#include "toolkit/widgets/focus_widget.h"

namespace vellora {
namespace {

class ArenaState final : public WorkspaceBoundState<Arena> {
  ui::WidgetRef build(ui::BuildContext&) override {
    return ui::FocusScope({
                           .debugLabel = "Arena",
                           .child = ui::make<DocumentScrollView>(DocumentScrollView::Props{
                               .editor = &editor(),
                               .layers = {ui::make<DocumentInputLayer>(DocumentInputLayer::Props{.editor = &editor()}),
                                          ui::make<DocumentSessionLayer>(DocumentSessionLayer::Props{.editor = &editor()})},
                               .key = ui::ValueKey("ArenaView")})});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> Arena::createState() const { return std::make_unique<ArenaState>(); }

}  // namespace vellora
