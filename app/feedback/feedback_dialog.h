// The dialog in which the user writes to us: a message, an address for the reply and a name. The
// screenshot and the context are taken before it opens; what the user types stays as a draft in
// the settings dictionary "feedback" until a report is sent.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/feedback/feedback_context.h"
#include "app/storage/storage.h"
#include "toolkit/base/future.h"
#include "toolkit/base/instance.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// The draft, one per module instance. Reads give "" until the dictionary is loaded; a write only
// goes out when loaded and different.
class FeedbackDraft : public ui::InstanceData {
public:
  static constexpr const char* kContent = "content";
  static constexpr const char* kEmail = "email";
  static constexpr const char* kUsername = "username";

  Storage& storage() { return _storage; }
  std::string get(std::string_view key) const;
  void set(std::string_view key, const std::string& text);

private:
  Storage _storage{"feedback"};
};
FeedbackDraft& feedbackDraft();

// One "@", no white space, and a dot after the "@" but not right after it.
bool isValidFeedbackEmail(std::string_view address);

struct FeedbackDialogProps {
  std::optional<std::string> screenshot;  // JPEG
  FeedbackContext context;
  ui::Key key;
};

class FeedbackDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 640;
  static constexpr double kMinHeight = 480;
  static constexpr double kMaxHeight = 620;
  static constexpr auto kCloseAfterSent = std::chrono::seconds(5);
  static constexpr ui::Color kErrorColor{0xFFD32F2F};

  explicit FeedbackDialog(FeedbackDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const FeedbackDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;

  static const ui::Key messageKey;
  static const ui::Key emailKey;
  static const ui::Key nameKey;
  static const ui::Key errorKey;
  static const ui::Key progressKey;
  static const ui::Key cancelKey;
  static const ui::Key sendKey;
  static const ui::Key doneKey;
  static const ui::Key sentKey;  // the thank-you view
};

// Takes the screenshot and the context, then shows the dialog; completes when it has closed. Does
// nothing while one is prepared or shown, or before the window has its view.
ui::Future<void> showFeedbackDialog();
// VELLORA_TEST_FEEDBACK: "submit" sends a test report with the open document 4 seconds after
// start; any other value opens the dialog then.
void scheduleFeedbackProbe();
// The test report of "submit"; completes after its result was logged.
ui::Future<void> sendFeedbackProbe();

}  // namespace vellora
