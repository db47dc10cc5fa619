#include "app/workspace/document_tab_factory.h"

#include "app/workspace/arena/dialogs/change_password_dialog.h"
#include "app/workspace/arena/dialogs/compress_dialog.h"
#include "app/workspace/arena/goto/goto_page_dialog.h"
#include "app/workspace/export/export_images_dialog.h"
#include "app/workspace/properties/document_properties_dialog.h"
#include "app/workspace/scene/store_scene.h"
#include "app/workspace/workspace.h"

namespace vellora {

WorkspaceCollaborators documentTabCollaborators() {
  WorkspaceCollaborators collaborators;
  collaborators.choosePageToJump = [](Workspace& workspace) {
    ui::unawaited(showGotoPageDialogDialog(workspace.editor()));
  };
  collaborators.changePassword = [](Workspace& workspace) { ui::unawaited(showChangePasswordDialog(workspace)); };
  collaborators.compress = [](Workspace& workspace) { ui::unawaited(showCompressDialog(workspace)); };
  collaborators.replaceTab = [](Workspace& old, std::shared_ptr<Workspace> replacement) {
    old.replaceWith(std::move(replacement));
  };
  collaborators.exportImages = [](Workspace& workspace) { ui::unawaited(showExportImagesDialog(workspace)); };
  collaborators.showDocumentProperties = [](Workspace& workspace) {
    ui::unawaited(showDocumentPropertiesDialogDialog(workspace.editor()));
  };
  collaborators.runScene = [](Workspace& workspace) { StoreScene::maybeRun(workspace); };
  return collaborators;
}

DocumentTabFactory documentTabFactory() { return Workspace::factory(documentTabCollaborators()); }

}  // namespace vellora
