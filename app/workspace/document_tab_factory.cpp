/*
 * Wires document tabs to their screens: replacing a tab hands the new workspace to the old one's
 * replaceWith, scenes go to StoreScene, and documentTabFactory passes both to Workspace::factory.
 */
#include "app/workspace/document_tab_factory.h"

#include "app/workspace/scene/store_scene.h"
#include "app/workspace/workspace.h"

namespace vellora {

WorkspaceCollaborators documentTabCollaborators() {
  WorkspaceCollaborators collaborators;
  collaborators.replaceTab = [](Workspace& old, std::shared_ptr<Workspace> replacement) {
    old.replaceWith(std::move(replacement));
  };
  collaborators.runScene = [](Workspace& workspace) { StoreScene::maybeRun(workspace); };
  return collaborators;
}

DocumentTabFactory documentTabFactory() { return Workspace::factory(documentTabCollaborators()); }

}  // namespace vellora
