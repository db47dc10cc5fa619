// The Compress page of the home tab: makes the listed PDF files smaller, one engine task of type
// "Compress" after another, at the image quality the user picks.
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

ui::WidgetRef CompressContents();

}  // namespace vellora
