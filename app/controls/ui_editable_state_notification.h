// Sent up the view tree when undo, redo and the editing commands may have changed (a container
// view's focus, a paragraph editor's selection), so that menus and toolbars ask again.
#pragma once

#include "toolkit/widgets/inherited.h"

namespace vellora {

class UIEditableStateNotification final : public ui::Notification {};

}  // namespace vellora
