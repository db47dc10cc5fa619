/*
 * Names an intent by its own class name, or by the toolkit's base text.
 */
#include "app/menu/intents.h"

namespace vellora {

std::string intentClassName(const ui::Intent& intent) {
  if (const auto* mine = dynamic_cast<const MyIntent*>(&intent)) return mine->className();
  return intent.ui::Intent::toString();
}

}  // namespace vellora
