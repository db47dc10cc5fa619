#include "toolkit/services/clipboard.h"

#include "toolkit/base/instance.h"

namespace ui {

Clipboard* Clipboard::maybeOf() {
  auto* instance = Instance::current();
  return instance ? instance->find<Clipboard>() : nullptr;
}

}  // namespace ui
