/*
 * Default clipboard behaviour, where hasText waits for the full text and counts an empty string as
 * none.
 */
#include "toolkit/services/clipboard.h"

#include "toolkit/base/instance_attachment.h"

namespace ui {

Clipboard* Clipboard::maybeOf() { return findInRunningInstance<Clipboard>(); }

Future<bool> Clipboard::hasText() {
  std::optional<std::string> text = co_await getText();
  co_return text && !text->empty();
}

}  // namespace ui
