#include "app/workspace/document_tab_factory.h"

#include "app/workspace/workspace.h"

namespace vellora {

DocumentTabFactory documentTabFactory() { return Workspace::factory(); }

}  // namespace vellora
