// The document tabs this module makes: the one place that chooses what a document tab is.
#pragma once

#include "app/tabs/document_tab.h"

namespace vellora {

DocumentTabFactory documentTabFactory();

}  // namespace vellora
