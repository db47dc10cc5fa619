// The document tab's prompts (save before closing, save before printing) as a plain dialog over
// the window.
#pragma once

#include <string>

#include "app/pdf/editor_collaborators.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// Shows `request` over the window's root view; the id of the chosen button, the empty text when
// the alert was dismissed or the window has no view yet.
ui::Future<std::string> showWorkspaceAlert(AlertDialogRequest request);

}  // namespace vellora
