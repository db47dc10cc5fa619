// How a view context reaches the localization scope above it. The toolkit's build context adapts
// to this, so the text tables need nothing of the widget layer.
#pragma once

#include <typeindex>

namespace vellora {

class LocalizationsLookup {
public:
  virtual ~LocalizationsLookup() = default;
  // The resource of `type` that the nearest localization scope holds, or nullptr when there is no
  // scope or it holds nothing of that type.
  virtual const void* localizationsOf(std::type_index type) const = 0;
};

}  // namespace vellora
