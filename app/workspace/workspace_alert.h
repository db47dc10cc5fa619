// The document tab's prompts (save before closing, save before printing) as a plain dialog over
// the window, and the text button they and the password view share.
#pragma once

#include <functional>
#include <string>

#include "app/pdf/editor_collaborators.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct PromptButtonProps {
  std::string label;  // as shown
  bool highlighted = false;
  double width = 100;
  double height = 40;
  std::function<void()> onPressed;  // none: disabled
  ui::Key key;
};
ui::WidgetRef PromptButton(PromptButtonProps props);

// Shows `request` over the window's root view; the id of the chosen button, the empty text when
// the alert was dismissed or the window has no view yet.
ui::Future<std::string> showWorkspaceAlert(AlertDialogRequest request);

}  // namespace vellora
