/*
 * Sends the module's menus to the host whenever a different language table arrives, and otherwise
 * just passes its child through.
 */
#include "app/actions/application_menus.h"

#include "app/l10n/localizations_widget.h"
#include "app/actions/menubar_intents.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

class ApplicationMenusState final : public ui::State<ApplicationMenus> {
  void didChangeDependencies() override {
    const AppLocalizations* table = AppLocalizations::of(ContextLocalizations(context()));
    // Dependencies can change for other reasons too; comparing table addresses keeps the same
    // menus from being sent twice in a row.
    if (!table || table == _told) return;
    _told = table;
    win().setApplicationMenus(packMenubarMenus(table));
  }
  ui::WidgetRef build(ui::BuildContext&) override { return widget().child; }

  const AppLocalizations* _told = nullptr;
};

}  // namespace

std::unique_ptr<ui::StateBase> ApplicationMenus::createState() const { return std::make_unique<ApplicationMenusState>(); }

}  // namespace vellora
