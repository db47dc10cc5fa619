// The Combine page of the home tab: joins the listed PDF files, in the order the user arranges,
// into one new file with an engine task of type "Merge".
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

ui::WidgetRef MergeContents();

}  // namespace vellora
