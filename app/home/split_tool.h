// The Split page of the home tab: cuts one PDF file into one file per page or per typed page
// range, with an engine task of type "Split".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/widgets/framework.h"

namespace vellora {

ui::WidgetRef SplitContents();

// The one-based (first, last) page pairs of a typed range text such as "1-5, 8, 11-13"; none
// when a number does not fit.
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> parsePageRanges(const std::string& text);

}  // namespace vellora
