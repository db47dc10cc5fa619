// The Split page of the home tab: cuts one PDF file into one file per page or per typed page
// range, with an engine task of type "Split".
#pragma once

#include "toolkit/widgets/framework.h"

namespace vellora {

ui::WidgetRef SplitContents();

}  // namespace vellora
