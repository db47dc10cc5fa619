// The facts that travel with a feedback report: the build, the system, language and time, the
// window, its tabs and the open document, the crash reporter's contexts and trail, the recent log.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/feedback/feedback_upload.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"

namespace vellora {

class ApplicationWindow;

struct FeedbackContext {
  ui::Json values;
  std::optional<FeedbackDocument> document;

  // Never fails: a section that errs or takes over 3 seconds becomes {"error": text}.
  static ui::Future<FeedbackContext> collect(ApplicationWindow& window);
};

// A section's value, or {"error": text} when `producer` throws or takes longer than 3 seconds.
ui::Future<ui::Json> guardSection(std::string name, std::function<ui::Future<ui::Json>()> producer);

// NaN and the infinities as null, every text and key without the user's home folder.
ui::Json jsonSafe(const ui::Json& value);
// "~" for home folders: the macOS and Windows forms, "/home/<name>" and the actual $HOME.
std::string scrubHomePaths(std::string_view text);

}  // namespace vellora
