/*
 * Runs the feedback dialog from opening to closing, and a test send without it.
 * showFeedbackDialog() takes the screenshot and collects the context before the dialog appears, so
 * neither includes the dialog, and loads the stored draft, which initState() reads at once. The
 * dialog's state goes from editing to sending, then to sent or back to editing with an error, and
 * build() picks the view by that phase. The send coroutine and the callbacks can outlast the
 * state, so they share a flag that dispose() clears.
 */
#include "app/feedback/feedback_dialog.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/feedback/feedback_upload.h"
#include "app/l10n/localizations_widget.h"
#include "app/window/application_window.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/painting/box_decoration.h"
#include "toolkit/painting/gradient.h"
#include "toolkit/widgets/animated_switcher.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

#ifndef VELLORA_FEEDBACK_PROBE_EMAIL
// Used by sendFeedbackProbe() only when the environment gives no address; a build may define it.
#define VELLORA_FEEDBACK_PROBE_EMAIL ""
#endif

namespace vellora {

const ui::Key FeedbackDialog::messageKey = ui::ValueKey(std::string("FeedbackDialog.message"));
const ui::Key FeedbackDialog::emailKey = ui::ValueKey(std::string("FeedbackDialog.email"));
const ui::Key FeedbackDialog::nameKey = ui::ValueKey(std::string("FeedbackDialog.name"));
const ui::Key FeedbackDialog::errorKey = ui::ValueKey(std::string("FeedbackDialog.error"));
const ui::Key FeedbackDialog::progressKey = ui::ValueKey(std::string("FeedbackDialog.progress"));
const ui::Key FeedbackDialog::cancelKey = ui::ValueKey(std::string("FeedbackDialog.cancel"));
const ui::Key FeedbackDialog::sendKey = ui::ValueKey(std::string("FeedbackDialog.send"));
const ui::Key FeedbackDialog::doneKey = ui::ValueKey(std::string("FeedbackDialog.done"));
const ui::Key FeedbackDialog::sentKey = ui::ValueKey(std::string("FeedbackDialog.sent"));

std::string FeedbackDraft::get(std::string_view key) const {
  // Before the storage is loaded every draft reads as empty, which a caller can't tell from a
  // draft that really is empty. showFeedbackDialog() therefore awaits the load first.
  if (!_storage.isLoaded()) return "";
  return _storage.get<std::string>(key, "");
}

void FeedbackDraft::set(std::string_view key, const std::string& text) {
  // A write before loading is dropped, and unchanged text isn't written again, so saveDraft() can
  // be called freely.
  if (!_storage.isLoaded() || get(key) == text) return;
  _storage.set(key, text);
}

FeedbackDraft& feedbackDraft() { return appContext().extension<FeedbackDraft>(); }

bool isValidFeedbackEmail(std::string_view address) {
  static const std::regex pattern(R"(^[^@\s]+@[^@\s.]+\.[^@\s]+$)");
  return std::regex_match(address.begin(), address.end(), pattern);
}

namespace {

constexpr auto kCrossFade = std::chrono::milliseconds(220);
// Counted from scheduleFeedbackProbe(). The delay doesn't ensure a ready window;
// showFeedbackDialog() returns without a word if there is none by then.
constexpr auto kProbeDelay = std::chrono::seconds(4);
constexpr double kScreenshotQuality = 0.6;

// Set while a dialog is prepared or shown: it never opens twice.
struct FeedbackShowing : ui::InstanceData {
  bool showing = false;
};

// Fields can be edited only in `editing`. A failed send leads from `sending` back to it, while
// `sent` is left only by closing the dialog.
enum class Phase { editing, sending, sent };

class FeedbackDialogState final : public ui::State<FeedbackDialog> {
public:
  void initState() override {
    FeedbackDraft& draft = feedbackDraft();
    _message.setText(draft.get(FeedbackDraft::kContent));
    _email.setText(draft.get(FeedbackDraft::kEmail));
    _name.setText(draft.get(FeedbackDraft::kUsername));
    // The focus is requested after the first frame because the message field, which attaches the
    // node, isn't built yet here. The flag is tested before mounted(), since by then the state
    // itself may be gone.
    ui::WidgetsBinding::of(context()).addPostFrameCallback([this, alive = _alive](ui::Duration) {
      if (*alive && mounted()) _messageFocus.requestFocus();
    });
  }

  // The flag is cleared before anything else, so a callback set off by cancelling the upload
  // already finds it false and leaves this object alone.
  void dispose() override {
    *_alive = false;
    if (_closeTimer) ui::EventLoop::require().cancelTimer(*_closeTimer);
    if (_upload) _upload->cancel();
    // After a successful send the controller still holds the message, and saving would bring back
    // the draft that send() has just emptied. In the other phases, closing keeps the text for next
    // time.
    if (_phase != Phase::sent) saveDraft();
    State::dispose();
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    ui::WidgetRef shown = _phase == Phase::sent ? thanks(t) : form(t);
    // Escape closes it in every phase; the dialog's own node holds the keyboard while the fields
    // are read-only, so the key still arrives.
    return ui::Focus({.focusNode = &_dialogFocus,
                      .onKeyEvent =
                          [this](ui::FocusNode&, const ui::KeyEvent& event) {
                            // Other keys and the release of Escape are reported as ignored, which
                            // leaves them to other handlers, so that typing in the fields goes on
                            // working.
                            if (!event.isDown() || event.logicalKey != ui::LogicalKeyboardKey::escape) {
                              return ui::KeyEventResult::ignored;
                            }
                            close();
                            return ui::KeyEventResult::handled;
                          },
                      .debugLabel = "feedback",
                      .child = ui::make<ui::AnimatedSwitcher>(
                          ui::AnimatedSwitcherProps{.child = std::move(shown), .duration = kCrossFade})});
  }

private:
  void clearError() {
    // Runs on every change of a field, so it rebuilds only when there is an error to take away.
    if (_error && mounted()) setState([this] { _error.reset(); });
  }

  // The message is stored just as typed, with its blanks and line breaks, so it comes back
  // unchanged; only the address and the name are trimmed.
  void saveDraft() {
    FeedbackDraft& draft = feedbackDraft();
    draft.set(FeedbackDraft::kContent, _message.text());
    draft.set(FeedbackDraft::kEmail, trimmed(_email.text()));
    draft.set(FeedbackDraft::kUsername, trimmed(_name.text()));
  }

  // Its own route, even when another one was pushed over it meanwhile.
  void close() {
    if (!mounted()) return;
    ui::ModalRoute& route = ui::ModalRoute::of(context());
    // pop() takes away the topmost route, which would be the wrong one with another above this,
    // hence the removal by route. If the route is neither current nor active it is already
    // leaving, and a second call, say from the timer after Escape, does nothing.
    if (route.isCurrent()) {
      ui::Navigator::pop(context());
    } else if (route.isActive()) {
      ui::Navigator::of(context()).removeRoute(route);
    }
  }

  void showError(std::string text) {
    setState([&] { _error = std::move(text); });
  }

  // Checks the message, then the address, and shows only the first failure; up to there neither
  // phase nor draft has changed. The name is optional.
  ui::Future<void> send() {
    const AppLocalizations& t = textsOf(context(), _fallbackTexts);
    const std::string message = trimmed(_message.text());
    const std::string email = trimmed(_email.text());
    if (message.empty()) {
      showError(std::string(t.feedbackContentIsRequired()));
      co_return;
    }
    if (email.empty()) {
      showError(std::string(t.feedbackEmailIsRequired()));
      co_return;
    }
    if (!isValidFeedbackEmail(email)) {
      showError(std::string(t.feedbackEmailInvalid()));
      co_return;
    }
    // Needed before the send even though dispose() saves as well: after success dispose() skips
    // saving, and this is what keeps the address and the name.
    saveDraft();
    // The rebuild in the sending phase gives the send button an empty handler, so a second press
    // can't start another upload.
    setState([&] {
      _phase = Phase::sending;
      _progress = 0;
      _error.reset();
    });
    _dialogFocus.requestFocus();
    const FeedbackDialogProps& p = widget().props;
    // Shared between the member, through which dispose() can cancel, and this coroutine's own
    // copy, which keeps the upload alive if the state goes first. Unlike the probe, the dialog
    // passes no document.
    auto upload = std::make_shared<FeedbackUpload>(message, email, trimmed(_name.text()), p.context.values, p.screenshot);
    _upload = upload;
    auto alive = _alive;
    std::function<void(double)> onProgress = [this, alive](double share) {
      if (!*alive || !mounted()) return;
      const double shown = std::round(share * 100) / 100;
      // Rebuilds only when the whole percentage changes: after 0.417, shown as 0.42, a share of
      // 0.423 rounds to the same 42 and is passed over.
      if (std::lround(shown * 100) != std::lround(_progress * 100)) setState([&] { _progress = shown; });
    };
    ui::Future<FeedbackSendResult> sending = upload->send(std::move(onProgress));
    const FeedbackSendResult result = co_await sending;
    // The state may have been destroyed during the wait, so the local copy of the flag must be
    // read before any member is touched, `_upload` included.
    if (!*alive) co_return;
    _upload.reset();
    // Cancelling happens only in dispose(), so there is no view left to update.
    if (!mounted() || result.status == FeedbackSendStatus::cancelled) co_return;
    if (result.status == FeedbackSendStatus::sent) {
      // Only the message is emptied; the next dialog opens with the address and the name filled
      // in.
      feedbackDraft().set(FeedbackDraft::kContent, "");
      setState([&] { _phase = Phase::sent; });
      _closeTimer = ui::EventLoop::require().addTimer(FeedbackDialog::kCloseAfterSent, [this, alive] {
        if (!*alive) return;
        // Reset before closing, because closing leads to dispose(), which would otherwise cancel a
        // timer that has already fired.
        _closeTimer.reset();
        close();
      });
      co_return;
    }
    // Looked up again after the wait instead of using `t`, as the language may have changed
    // meanwhile.
    const AppLocalizations& texts = textsOf(context(), _fallbackTexts);
    std::string error = std::string(texts.feedbackSendFailed());
    // Too many reports get a fixed text. A rejection with a reason shows that reason alone, since
    // it says what is wrong. Any other failure with a reason puts it before the general text, and
    // without a reason the general text stands by itself.
    if (result.status == FeedbackSendStatus::tooMany) {
      error = std::string(texts.feedbackTooMany());
    } else if (result.status == FeedbackSendStatus::rejected && result.error && !result.error->empty()) {
      error = *result.error;
    } else if (result.error && !result.error->empty()) {
      error = *result.error + " " + error;  // the reason first: the footer shows two lines at most
    }
    // Returning to `editing` unlocks the fields and the send button; the controllers still hold
    // the text, so the user can try again at once.
    setState([&] {
      _phase = Phase::editing;
      _error = std::move(error);
    });
  }

  // Only the message field gets a focus node, the one initState() focuses. Without a line limit it
  // can grow with its text, while the other two stay on one line. Any edit takes away a shown
  // error.
  ui::WidgetRef field(ui::TextEditingController& controller, std::string hint, ui::Key key, bool multiline,
                      ui::FocusNode* focus = nullptr) {
    return ui::TextField({.controller = &controller,
                          .focusNode = focus,
                          .hintText = std::move(hint),
                          .style = {.fontSize = 14},
                          .maxLines = multiline ? std::nullopt : std::optional<int>(1),
                          .enabled = _phase == Phase::editing,
                          .readOnly = _phase != Phase::editing,
                          .onChanged = [this](const std::string&) { clearError(); },
                          .key = std::move(key)});
  }

  static ui::WidgetRef labelled(std::string label, ui::WidgetRef child) {
    return ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                       .children = {ui::Text(std::move(label), {.style = {.fontSize = 13, .color = ui::Color(0xFF616161)}}),
                                    ui::SizedBox({.height = 6}), std::move(child)}});
  }

  // `active` is no on/off switch: Cancel passes false and still has a handler. What makes Send
  // inert during an upload is its empty onPressed.
  ui::WidgetRef button(std::string label, bool active, std::string trace, ui::Key key, std::function<void()> onPressed) {
    return ui::make<MyButton>(MyButtonProps{.onPressed = std::move(onPressed),
                                            .active = active,
                                            .debugLabel = std::move(trace),
                                            .fontSize = 14,
                                            .height = 36,
                                            .label = std::move(label),
                                            .width = 104,
                                            .key = std::move(key)});
  }

  ui::WidgetRef form(const AppLocalizations& t) {
    const bool sending = _phase == Phase::sending;
    // The status area is there even when empty, because its Expanded takes the spare width and
    // keeps the buttons at the right end of the row.
    ui::WidgetRef status = ui::SizedBox({});
    if (sending) {
      // The percentage is rounded, not cut off: 0.29 * 100 is slightly below 29 in floating point
      // and a plain cast would show 28.
      status = ui::Row({.children = {
                            ui::SizedBox({.width = 120,
                                          .child = ui::make<ui::LinearProgressIndicator>(ui::ProgressIndicatorProps{
                                              .value = _progress, .trackColor = ui::Color(0xFFE0E0E0), .key = FeedbackDialog::progressKey})}),
                            ui::SizedBox({.width = 10}),
                            ui::Text(t.feedbackSending(static_cast<int>(std::lround(_progress * 100))),
                                     {.style = {.fontSize = 13}}),
                        }});
    } else if (_error) {
      status = ui::Text(*_error, {.style = {.fontSize = 13, .color = FeedbackDialog::kErrorColor},
                                  .overflow = ui::TextOverflow::ellipsis,
                                  .maxLines = 2,
                                  .key = FeedbackDialog::errorKey});
    }
    ui::WidgetRef badge = ui::Container(
        {.alignment = ui::Alignment::center(),
         .decoration = ui::BoxDecoration{.gradient = ui::LinearGradient{.begin = ui::Alignment::topLeft(),
                                                                        .end = ui::Alignment::bottomRight(),
                                                                        .colors = {ui::Color(0xFF3069FE), ui::Color(0xFF8E44EC)}},
                                         .borderRadius = ui::BorderRadius::circular(8)},
         .width = 36,
         .height = 36,
         .child = ui::Text("✉", {.style = {.fontSize = 18, .color = ui::Color(0xFFFFFFFF)}})});
    // The message field takes the height the other rows leave over, so this column needs a bounded
    // height, which dialogHeight() provides.
    return ui::Padding({.padding = ui::EdgeInsets::all(24),
                        .child = ui::Column({
                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                            .children = {
                                ui::Row({.children = {badge, ui::SizedBox({.width = 12}),
                                                      ui::Expanded({.child = ui::Column({
                                                                        .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                        .children = {
                                                                            ui::Text(std::string(t.sendFeedback()),
                                                                                     {.style = {.fontSize = 18, .fontWeight = ui::FontWeight::w600}}),
                                                                            ui::Text(std::string(t.feedbackSubtitle()),
                                                                                     {.style = {.fontSize = 12, .color = ui::Color(0xFF757575)}}),
                                                                        }})})}}),
                                ui::SizedBox({.height = 16}),
                                ui::Expanded({.child = field(_message, std::string(t.feedbackMessageHint()),
                                                             FeedbackDialog::messageKey, true, &_messageFocus)}),
                                ui::SizedBox({.height = 16}),
                                ui::Row({.children = {
                                             ui::Expanded({.child = labelled(std::string(t.feedbackEmailLabel()),
                                                                             field(_email, std::string(t.feedbackEmailHint()),
                                                                                   FeedbackDialog::emailKey, false))}),
                                             ui::SizedBox({.width = 16}),
                                             ui::Expanded({.child = labelled(std::string(t.feedbackNameLabel()),
                                                                             field(_name, "", FeedbackDialog::nameKey, false))}),
                                         }}),
                                ui::SizedBox({.height = 16}),
                                ui::Row({.children = {
                                             ui::Expanded({.child = status}),
                                             button(std::string(t.cancel()), false, "feedback_cancel", FeedbackDialog::cancelKey,
                                                    [this] { close(); }),
                                             button(std::string(t.feedbackSend()), true, "feedback_send", FeedbackDialog::sendKey,
                                                    sending ? std::function<void()>() : [this] { ui::unawaited(send()); }),
                                         }}),
                            }})});
  }

  // The address can be read from the controller because the fields have been locked since the send
  // began, so it is still the one the report went out with.
  ui::WidgetRef thanks(const AppLocalizations& t) {
    return ui::Center({.child = ui::Column({
                           .mainAxisSize = ui::MainAxisSize::min,
                           .children = {
                               ui::Container({.alignment = ui::Alignment::center(),
                                              .decoration = ui::BoxDecoration{.color = ui::Color(0xFFE8F5E9),
                                                                              .shape = ui::BoxShape::circle},
                                              .width = 64,
                                              .height = 64,
                                              .child = ui::Text("✓", {.style = {.fontSize = 32, .color = ui::Color(0xFF2E7D32)}})}),
                               ui::SizedBox({.height = 20}),
                               ui::Text(std::string(t.feedbackSentTitle()),
                                        {.style = {.fontSize = 18, .fontWeight = ui::FontWeight::w600}, .key = FeedbackDialog::sentKey}),
                               ui::SizedBox({.height = 8}),
                               ui::Text(t.feedbackSentBody(trimmed(_email.text())), {.style = {.fontSize = 13}}),
                               ui::SizedBox({.height = 24}),
                               button(std::string(t.done()), true, "feedback_done", FeedbackDialog::doneKey, [this] { close(); }),
                           }})});
  }

  Phase _phase = Phase::editing;
  // A share from 0 to 1 in steps of a hundredth, set back to 0 at the start of each send.
  double _progress = 0;
  std::optional<std::string> _error;
  // Set only while a send is running; dispose() takes a non-null value as something to cancel.
  std::shared_ptr<FeedbackUpload> _upload;
  // Set only between a successful send and the automatic closing.
  std::optional<ui::TimerId> _closeTimer;
  ui::TextEditingController _message, _email, _name;
  ui::FocusNode _messageFocus;
  ui::FocusNode _dialogFocus;
  // Captured by value in the callbacks and in send(): the bool outlives this object and can be
  // read when `this` no longer may be. mounted() alone wouldn't do, since calling it already needs
  // the object.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::unique_ptr<AppLocalizations> _fallbackTexts;
};

// A failed screenshot is logged and comes back as nullopt, so the report goes on without a
// picture.
ui::Future<std::optional<std::string>> takeScreenshot(ApplicationWindow& window) {
  try {
    co_return co_await window.takeSnapshot(kScreenshotQuality);
  } catch (const std::exception& e) {
    Logger::warn(std::string("[feedback] 截图失败: ") + e.what(), "Feedback");
  }
  co_return std::nullopt;
}

// Needs a ready window context. A window 700 high asks for 660, which is then held between the two
// limits; in a very low window the minimum wins over the margin of 40.
double dialogHeight(ApplicationWindow& window) {
  const double height = ui::MediaQuery::of(window.context()).size.height - 40;
  return std::clamp(height, FeedbackDialog::kMinHeight, FeedbackDialog::kMaxHeight);
}

const char* statusName(FeedbackSendStatus status) {
  switch (status) {
    case FeedbackSendStatus::sent: return "sent";
    case FeedbackSendStatus::rejected: return "rejected";
    case FeedbackSendStatus::tooMany: return "tooMany";
    case FeedbackSendStatus::failed: return "failed";
    case FeedbackSendStatus::cancelled: return "cancelled";
  }
  return "failed";
}

}  // namespace

std::unique_ptr<ui::StateBase> FeedbackDialog::createState() const { return std::make_unique<FeedbackDialogState>(); }

ui::Future<void> showFeedbackDialog() {
  FeedbackShowing& flag = appContext().extension<FeedbackShowing>();
  ApplicationWindow& window = appContext().window();
  // The test and the setting of the flag come before the first co_await, so a second call can't
  // slip in between them. That call returns at once and doesn't wait for the open dialog.
  if (flag.showing || !window.isContextReady()) co_return;
  flag.showing = true;
  try {
    std::optional<std::string> screenshot = co_await takeScreenshot(window);
    FeedbackContext context = co_await FeedbackContext::collect(window);
    co_await feedbackDraft().storage().ensureLoaded();
    // Asked again because the window may have lost its context during the three waits above; the
    // dialog is then skipped and the flag still released.
    if (window.isContextReady()) {
      // Made outside the co_await: temporaries inside one are not safe with this compiler.
      ui::WidgetRef dialog = ui::make<FeedbackDialog>(FeedbackDialogProps{std::move(screenshot), std::move(context)});
      const ShowMyDialogOptions options{.barrierDismissible = false,
                                        .canAutoFocus = false,
                                        .debugLabel = "feedback",
                                        .height = dialogHeight(window),
                                        .width = FeedbackDialog::kWidth};
      ui::Future<std::any> closed = showMyDialog(std::move(dialog), window.overlay().context(), options);
      // Waits until the dialog is closed, so the flag stays set for as long as it is shown.
      co_await closed;
    }
  } catch (...) {
    // Without this reset an exception would leave the flag set and no dialog could open again in
    // this run. The exception then goes on to the caller.
    flag.showing = false;
    throw;
  }
  flag.showing = false;
}

// Goes through the same screenshot, context and upload as the dialog but sends a fixed message
// without showing anything. It neither checks nor sets the showing flag.
ui::Future<void> sendFeedbackProbe() {
  ApplicationWindow& window = appContext().window();
  std::optional<std::string> screenshot = co_await takeScreenshot(window);
  FeedbackContext context = co_await FeedbackContext::collect(window);
  // A variable holding only blanks is trimmed to nothing and counts as unset.
  std::string email = std::getenv("VELLORA_TEST_FEEDBACK_EMAIL") != nullptr ? trimmed(std::getenv("VELLORA_TEST_FEEDBACK_EMAIL")) : "";
  if (email.empty()) email = VELLORA_FEEDBACK_PROBE_EMAIL;
  std::optional<FeedbackDocument> document;
  // An empty file or one over the upload limit isn't attached; the report itself is still sent.
  if (context.document && context.document->size >= 1 && context.document->size <= FeedbackUpload::kMaxDocumentBytes) {
    document = context.document;
  }
  FeedbackUpload upload(
      "[test] VELLORA_TEST_FEEDBACK=submit — automatic end-to-end check of the feedback chain. Please ignore.",
      email, "Feedback probe", context.values, screenshot, document);
  const FeedbackSendResult result = co_await upload.send();
  // Logged for every outcome. The document size is that of the file found, even when it was left
  // out of the upload above.
  Logger::warn("[feedback] probe: " + std::string(statusName(result.status)) + " id=" + result.id.value_or("") +
                   " message=" + result.error.value_or("") + " screenshot=" +
                   std::to_string(screenshot ? screenshot->size() : 0) + "B document=" +
                   std::to_string(context.document ? context.document->size : 0) + "B",
               "Feedback");
}

// Unset or blank does nothing, "submit" sends the probe, and any other value opens the dialog. The
// mode is copied into the timer's callback, which runs after this function has returned.
void scheduleFeedbackProbe() {
  const char* value = std::getenv("VELLORA_TEST_FEEDBACK");
  const std::string mode = value != nullptr ? trimmed(value) : "";
  if (mode.empty()) return;
  ui::EventLoop::require().addTimer(kProbeDelay, [mode] {
    ui::unawaited(mode == "submit" ? sendFeedbackProbe() : showFeedbackDialog());
  });
}

}  // namespace vellora
