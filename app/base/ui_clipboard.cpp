#include "app/base/ui_clipboard.h"

#include <random>

#include "app/base/app_context.h"
#include "toolkit/base/errors.h"
#include "toolkit/services/clipboard.h"

namespace vellora {

UIClipboardData::UIClipboardData(std::optional<std::string> text, std::shared_ptr<UIClipboardObject> object)
    : text(std::move(text)), object(std::move(object)) {
  // Random, so a key written by another window or process never matches by chance.
  std::random_device device;
  _identity = (static_cast<std::uint64_t>(device()) << 32 | device()) >> 1;
}

std::string UIClipboardData::key() const { return std::string(UIClipboard::kMarker) + "-" + std::to_string(_identity); }

namespace {

// The window's clipboard, which the engine attaches to the instance it runs.
ui::Clipboard& systemClipboard() {
  ui::Clipboard* clipboard = ui::Clipboard::maybeOf();
  if (clipboard == nullptr) throw ui::StateError("no system clipboard is attached");
  return *clipboard;
}

}  // namespace

void UIClipboard::setData(std::shared_ptr<UIClipboardData> data) {
  appContext().clipboardItem = data;
  systemClipboard().setText(data->text ? *data->text : data->key());
}

ui::Future<std::shared_ptr<UIClipboardData>> UIClipboard::getData() {
  std::optional<std::string> text = co_await systemClipboard().getText();
  if (!text) co_return nullptr;
  if (!text->starts_with(kMarker)) co_return std::make_shared<UIClipboardData>(*text, nullptr);
  AppContext& state = appContext();
  if (state.clipboardItem && state.clipboardItem->key() == *text) co_return state.clipboardItem;
  state.clipboardItem.reset();
  co_return nullptr;
}

}  // namespace vellora
