// The document tabs this module makes: the one place that chooses what a document tab is.
#pragma once

#include "app/tabs/document_tab.h"

namespace vellora {

struct WorkspaceCollaborators;

// The screens the running program gives its document tabs.
WorkspaceCollaborators documentTabCollaborators();
DocumentTabFactory documentTabFactory();

}  // namespace vellora
