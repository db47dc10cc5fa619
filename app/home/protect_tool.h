// The Protect page of the home tab: sets one new password on the listed PDF files, or removes
// their passwords, each file rewritten by the engine's "/SetPassword".
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

ui::WidgetRef SecurityContents();

}  // namespace vellora
