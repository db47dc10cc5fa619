/*
 * Makes the full document workspace the tab model's kind of document tab.
 */
#include "app/tabs/document_tab_factory.h"

#include "app/workspace/workspace.h"

namespace vellora {

DocumentTabFactory documentTabFactory() { return Workspace::factory(); }

}  // namespace vellora
