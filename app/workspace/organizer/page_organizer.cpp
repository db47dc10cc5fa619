#include "app/workspace/organizer/page_organizer.h"

#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"

namespace vellora {
namespace {

// Until the organizer has its page grid it is an empty page; Escape leaves it (as does the
// command that opened it), back to the document as it was.
class PageOrganizerState final : public WorkspaceBoundState<PageOrganizer> {
  void initState() override {
    WorkspaceBoundState::initState();
    _focus.debugLabel = "PageOrganizer";
    _editingPagesSubscription = workspace().editingPages().listen([this] { takeKeyboardWhenShown(); });
    takeKeyboardWhenShown();
  }

  void dispose() override {
    *_alive = false;
    _editingPagesSubscription.cancel();
    WorkspaceBoundState::dispose();
  }

  // The keyboard comes here as the organizer shows, so that Escape reaches it; after the frame,
  // when the node is attached.
  void takeKeyboardWhenShown() {
    if (!workspace().isEditingPagesFlag()) return;
    ui::WidgetsBinding::of(context()).addPostFrameCallback([this, alive = _alive](ui::Duration) {
      if (*alive && mounted() && workspace().isEditingPagesFlag()) _focus.requestFocus();
    });
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    auto cancel = std::make_shared<ui::CallbackAction<ui::DismissIntent>>([this](const ui::DismissIntent&) -> std::any {
      workspace().activeArena();
      return {};
    });
    return ui::Actions({.actions = {ui::actionFor<ui::DismissIntent>(std::move(cancel))},
                        .child = ui::Focus({.focusNode = &_focus, .child = ui::SizedBox({})})});
  }

  ui::FocusNode _focus;
  ui::Subscription _editingPagesSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<ui::StateBase> PageOrganizer::createState() const { return std::make_unique<PageOrganizerState>(); }

}  // namespace vellora
