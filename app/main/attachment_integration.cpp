/*
 * Adds attachments to crash events through the reporter's beforeSend hook. call() saves the hook
 * already there and installs its own; for each event _beforeSend runs the saved hook first, then
 * lets attach() add a screenshot and the document to the hint. close() restores the saved hook.
 */
#include "app/main/attachment_integration.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

// Input/output errors say nothing about the window or the document.
bool isInputOutputError(const CrashEvent& event) {
  // Compared as whole names, so a type reported with its namespace would not match.
  static constexpr std::array<std::string_view, 3> kKinds = {"filesystem_error", "failure", "IOException"};
  return std::find(kKinds.begin(), kKinds.end(), event.exceptionType) != kKinds.end();
}

}  // namespace

MyAttachmentIntegration::MyAttachmentIntegration(Sources sources) : _sources(std::move(sources)) {
  if (!_sources.takeSnapshot) _sources.takeSnapshot = [] { return win().takeSnapshot(); };
  if (!_sources.lastDocumentPath) _sources.lastDocumentPath = [] { return tracer().lastPDFDocumentURL(); };
}

// The object must already be owned by a shared_ptr, because the hook holds one to keep it alive.
// Call it once before close(): a second call would save this object's own hook as the earlier one.
void MyAttachmentIntegration::call(CrashReporter& options) {
  _options = &options;
  _previous = options.beforeSend;
  options.beforeSend = [self = shared_from_this()](CrashEvent event, std::shared_ptr<CrashHint> hint) {
    return self->_beforeSend(std::move(event), std::move(hint));
  };
  options.integrations.push_back(kName);
}

void MyAttachmentIntegration::close() {
  if (!_options) return;
  _options->beforeSend = std::move(_previous);
  _previous = nullptr;
  _options = nullptr;
}

ui::Future<std::optional<CrashEvent>> MyAttachmentIntegration::_beforeSend(CrashEvent event,
                                                                          std::shared_ptr<CrashHint> hint) {
  auto self = shared_from_this();  // the hook may be closed while this waits
  if (_previous) {
    std::optional<CrashEvent> kept = co_await _previous(std::move(event), hint);
    // The earlier hook dropped the event, so no snapshot is taken for it.
    if (!kept) co_return std::nullopt;
    event = std::move(*kept);
  }
  if (isInputOutputError(event) || event.exceptionType.empty()) co_return event;
  // A failed attachment must not cost the report: the error is logged and the event still goes
  // out, with whatever was attached before the failure.
  try {
    co_await attach(hint);
  } catch (const std::exception& e) {
    Logger::error(std::string("_MyAttachmentIntegration failed. ") + e.what() + "\n" +
                  StackTrace::current().toString());
  }
  co_return event;
}

ui::Future<void> MyAttachmentIntegration::attach(std::shared_ptr<CrashHint> hint) {
  std::optional<std::string> jpeg = co_await _sources.takeSnapshot();
  if (jpeg && !jpeg->empty()) {
    hint->attachments.push_back(
        {.filename = "screenshot.jpg", .contentType = "image/jpeg", .bytes = std::move(*jpeg)});
  }
  const std::string path = trimmed(_sources.lastDocumentPath());
  if (path.empty()) co_return;
  // The first report naming a document sets its count to 1 and carries the file; the second raises
  // it to 2 and carries only the screenshot.
  if (auto it = _attachedDocuments.find(path); it != _attachedDocuments.end()) {
    ++it->second;
    co_return;
  }
  _attachedDocuments[path] = 1;
  hint->attachments.push_back({.filename = std::filesystem::path(path).filename().string(), .path = path});
}

}  // namespace vellora
