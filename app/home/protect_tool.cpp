/*
 * Implements the page that sets or removes the password of several PDF files. The batch base class
 * walks through the list and calls processItem() for each file, while this code decides which
 * password the run uses and how a file is rewritten. Both buttons end in the same run: encrypting
 * takes the text of the password box, removing takes an empty password. shouldStart() fixes that
 * choice in _newPassword, and later steps read it from there rather than from the box. Each result
 * goes to the item's output path, not over the source.
 */
#include "app/home/protect_tool.h"

#include <filesystem>

#include "app/controls/set_password_widget.h"
#include "app/controls/shell_texts.h"
#include "app/home/batch_tool.h"
#include "app/pdf/processor.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

constexpr double kStatusWidth = 56;
constexpr double kBoxWidth = 380;
constexpr double kEncryptWidth = 96;
constexpr double kRemoveWidth = 150;
const ui::Color kLockColor{0xFF9E9E9E};

// Adds to a batch item what the lock mark of its row needs to know.
struct ProtectItem : BatchItem {
  using BatchItem::BatchItem;
  bool hasPassword = false;  // the result carries a password
};

class SecurityContentsWidget final : public HomeModeWidget {
public:
  SecurityContentsWidget()
      : HomeModeWidget("ToolBatchChangePasswordIntent", ui::ValueKey(std::string("SecurityContents"))) {}
  std::unique_ptr<ui::StateBase> createState() const override;
};

class SecurityContentsState final : public BatchToolState {
public:
  SecurityContentsState() : BatchToolState("encrypt", "The password could not be changed:") {}

private:
  // All items of this page are made here, which is what makes the static casts to ProtectItem
  // below valid.
  HomeFileItemRef createItem(std::string url) override { return std::make_shared<ProtectItem>(std::move(url)); }
  // The submit button depends on a matching pair in the box; removal has its own button and its
  // own condition.
  bool canStart() const override { return _passwords.matched; }

  // Accepts a run when the passwords match or when removal was asked for. Removal must pass
  // without a match, as the box has just been reset.
  ui::Future<bool> shouldStart() override {
    if (!_removing && !_passwords.matched) co_return false;
    // Read now: the box is reset before the run begins after Remove Password.
    _newPassword = _removing ? std::string() : _passwords.controller.text();
    co_return true;
  }

  // Starts the common batch run with an empty new password. It does nothing during a run or with
  // an empty list.
  void removePasswords() {
    if (running() || items().empty()) return;
    _passwords.reset();
    // The flag is up just around the call, so shouldStart() has to be reached before start() first
    // suspends; later it would read false and treat the run as an encryption. After that the
    // choice lives in _newPassword and the flag is not needed.
    _removing = true;
    ui::unawaited(start());
    _removing = false;
  }

  // Both marks take part in each row and are shown by their condition. A finished file shows the
  // check mark, plus the lock if its result carries a password; a failed one can show a failure
  // mark in place of the check.
  ui::WidgetRef statusField(const HomeFileItemRef& item, int index) {
    const auto* protect = static_cast<const ProtectItem*>(item.get());
    return ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                    .spacing = 4,
                    .children = {fadingMark("lock-1", kLockColor, item->done && protect->hasPassword, lockKey(index)),
                                 failureMarkOr(item, fadingMark("check-1", kDoneColor, item->done, doneKey(index)))}});
  }

  ui::WidgetRef row(ui::BuildContext& context, std::optional<int> index, const HomeFileItemRef& item) {
    const bool header = !index;
    return ui::Row({.children = {
                        ui::Expanded({.child = lvText(header ? shellText(&context, "path") : item->url, context, header)}),
                        ui::SizedBox({.width = kStatusWidth,
                                      .child = header ? lvText(shellText(&context, "status"), context, true, ui::TextAlign::center)
                                                      : statusField(item, *index)}),
                        header ? ui::SizedBox({.width = 48}) : buildRemoveItemButton(item, index),
                    }});
  }

  ui::WidgetRef buildContent(ui::BuildContext& context) override {
    // A null callback is passed when there is nothing to remove or a run is going on, matching the
    // test in removePasswords().
    const bool removable = !items().empty() && !running();
    ui::WidgetRef remove = HomeButton(shellText(&context, "removePassword"), kRemoveWidth, false, true,
                                      removable ? std::function<void()>([this] { removePasswords(); }) : nullptr,
                                      "home_remove_password", removeKey);
    return HomeSectionContainer({
        buildBatchInputSection(context, [this](ui::BuildContext& rowContext, std::optional<int> index,
                                               const HomeFileItemRef& item) { return row(rowContext, index, item); }),
        ui::Center({.child = ui::SizedBox({.width = kBoxWidth,
                                           .child = ui::make<SetPasswordWidget>(SetPasswordWidgetProps{
                                               .controller = &_passwords,
                                               .padding = ui::EdgeInsets::symmetric(12, 0)})})}),
        buildSubmitSection(context, shellText(&context, "encrypt"), kEncryptWidth, std::move(remove)),
    });
  }

  // The password is copied for each file, so a reset that clears _newPassword does not alter a
  // rewrite under way.
  ui::Future<ItemOutcome> processItem(BatchItemRef item) override {
    return rewrite(std::static_pointer_cast<ProtectItem>(std::move(item)), _newPassword);
  }

  // Static, with its arguments by value, so it owns all it needs across the wait and does not
  // touch the page.
  static ui::Future<ItemOutcome> rewrite(std::shared_ptr<ProtectItem> item, std::string newPassword) {
    // Example: removing the password of a file that has none compares "" with "", and the file is
    // copied without asking the engine. The batch still gets an output for it.
    if (item->password == newPassword) {
      // Nothing to change: the file as it is.
      std::error_code ec;
      std::filesystem::copy_file(item->url, item->output, std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) co_return ItemOutcome::failed("the file could not be copied: " + ec.message());
    } else {
      ui::Future<bool> changed = processor().setPassowrd(item->url, item->password, newPassword, item->output);
      if (!co_await std::move(changed)) co_return ItemOutcome::failed("the engine refused to change the password");
    }
    // Reached after a successful copy or rewrite, so a failure does not change the mark. An empty
    // new password means the result is open.
    item->hasPassword = !newPassword.empty();
    co_return ItemOutcome::done();
  }

  // The request already sent for the current file runs to its end; no further file starts.
  void cancelImpl() override { discardResults(); }

  void onReset() override {
    _passwords.reset();
    _newPassword.clear();
  }

  // Gets two callbacks: one tells whether a run is going on, the other redraws the page.
  SetPasswordController _passwords{[this] { return running(); }, [this] { redraw(); }};
  // The password of the current run, empty for removal; set in shouldStart().
  std::string _newPassword;
  bool _removing = false;

public:
  static const ui::Key removeKey;
};

const ui::Key SecurityContentsState::removeKey = ui::ValueKey(std::string("Security.removePassword"));

std::unique_ptr<ui::StateBase> SecurityContentsWidget::createState() const { return std::make_unique<SecurityContentsState>(); }

}  // namespace

ui::WidgetRef SecurityContents() { return ui::make<SecurityContentsWidget>(); }

}  // namespace vellora
