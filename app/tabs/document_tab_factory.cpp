#include "app/tabs/document_tab_factory.h"

#include "app/tabs/document_preview_tab.h"

namespace vellora {

// The read-only document view, until the document workspace takes the slot.
DocumentTabFactory documentTabFactory() { return DocumentPreviewTab::factory(); }

}  // namespace vellora
