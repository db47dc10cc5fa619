#include "toolkit/services/clipboard.h"

#include "toolkit/base/instance_attachment.h"

namespace ui {

Clipboard* Clipboard::maybeOf() { return findInRunningInstance<Clipboard>(); }

}  // namespace ui
