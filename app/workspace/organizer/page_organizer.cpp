#include "app/workspace/organizer/page_organizer.h"

#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

class PageOrganizerState final : public WorkspaceBoundState<PageOrganizer> {
  ui::WidgetRef build(ui::BuildContext&) override { return ui::SizedBox({}); }
};

}  // namespace

std::unique_ptr<ui::StateBase> PageOrganizer::createState() const { return std::make_unique<PageOrganizerState>(); }

}  // namespace vellora
