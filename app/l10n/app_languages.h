// The languages the preferences dialog offers, each named in its own language, in menu order.
#pragma once

#include <span>
#include <string_view>

#include "app/l10n/locale.h"

namespace vellora {

struct AppLanguage {
  std::string_view name;
  Locale locale;
};

std::span<const AppLanguage> appLanguages();

}  // namespace vellora
