#include "app/controls/pdf_choose_dialog.h"

#include <optional>
#include <string>

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/controls/get_password_dialog.h"
#include "app/pdf/processor.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {
namespace {

struct Item {
  std::string url;
  std::string password;
};

// The window can close while a prompt or an engine answer is awaited.
bool windowCanAsk() {
  AppContext* state = currentAppContext();
  return state && state->hasWindow() && !win().isClosingOrLater() && win().isContextReady();
}

}  // namespace

ui::Future<std::vector<URI>> showPDFChooseDialog(bool allowsMultipleSelection) {
  OpenPanelOptions options{.allowedFileTypes = {"pdf"}, .allowsMultipleSelection = allowsMultipleSelection};
  const std::vector<std::string> paths = co_await win().showOpenPanel(std::move(options));
  if (paths.empty()) co_return std::vector<URI>{};

  // The items never move once made: the pending list points into them.
  std::vector<Item> result;
  result.reserve(paths.size());
  std::vector<Item*> pending;
  for (const std::string& path : paths) {
    result.push_back(Item{.url = path, .password = {}});
    if (co_await processor().isEncrypted(path)) pending.push_back(&result.back());
  }
  Logger::debug("PDF chooser: " + std::to_string(result.size()) + " files, " + std::to_string(pending.size()) + " encrypted",
               "PDFChooser");

  bool valid = true;
  while (!pending.empty()) {
    Item* item = pending.front();
    if (!windowCanAsk()) co_return std::vector<URI>{};
    // Temporaries of a co_await expression are not safe with this compiler: the call is made first.
    GetPasswordDialogProps prompt{.path = item->url, .invalid = !valid};
    ui::Future<std::optional<std::string>> asked = GetPasswordDialog::show(std::move(prompt), win().overlay().context());
    std::optional<std::string> password = co_await std::move(asked);
    if (!password) co_return std::vector<URI>{};
    valid = co_await processor().verifyPassword(item->url, *password);
    if (!valid) continue;
    item->password = *password;
    pending.erase(pending.begin());
    // The same password often opens the other files of a batch.
    for (std::size_t i = pending.size(); i > 0; --i) {
      Item* other = pending[i - 1];
      if (co_await processor().verifyPassword(other->url, *password)) {
        other->password = *password;
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i - 1));
      }
    }
  }

  std::vector<URI> uris;
  uris.reserve(result.size());
  for (Item& item : result) uris.emplace_back(std::move(item.url), std::move(item.password));
  co_return uris;
}

}  // namespace vellora
