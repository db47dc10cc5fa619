// Where a text table reports a key it does not have: the module's logger, tagged with the table's
// class name. Tables made without one write the line to the standard error.
#pragma once

#include <functional>
#include <string_view>

namespace vellora {

using LocalizationWarn = std::function<void(std::string_view tag, std::string_view message)>;

}  // namespace vellora
